/*
 * Drives the processor's spectrum match from end to end through its public calls, and checks the
 * parameters it writes. The fixture feeds audio to processBlock in 512-sample blocks and toggles
 * LEARN to capture source or reference spectra. It starts matches with matchAsync, then pumps the
 * JUCE message loop until the match control reports nothing pending, because results come back
 * through that loop. Each channel's band and filter parameters are snapshotted as a map, so a test
 * can compare a whole channel before and after a match or an undo. Later tests cover the amount
 * parameter, a new prepareToPlay, destruction while work is in flight, and the queue of file
 * refusals.
 */
#include <gtest/gtest.h>

#include "dsp/design/BandResponse.h"
#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <map>

using quarel::MatchAnalyser;

namespace
{
// White noise, and the same noise with its treble lifted by about 12 dB towards the top.
juce::AudioBuffer<float> noise (int numSamples, bool brightened)
{
    // The fixed seed gives every call the same noise, so the plain and brightened versions differ
    // only by the lift.
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, numSamples);
    float previous = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
        // This adds a first difference. At DC, x - previous is 0 and the gain stays 1. At the top,
        // where samples alternate in sign, the difference is 2x, so y = x + 3x = 4x, and
        // 20·log10(4) ≈ 12 dB.
        const float y = brightened ? x + 1.5f * (x - previous) : x;
        previous = x;
        buffer.setSample (0, i, y);
        // Both channels carry the same signal, so their mean equals y.
        buffer.setSample (1, i, y);
    }
    return buffer;
}

using Values = std::map<juce::String, float>;

class MatchControlTest : public ::testing::Test
{
protected:
    // This is held by pointer so a test can rebuild the processor or destroy it mid-test.
    std::unique_ptr<QuarelProcessor> processor = std::make_unique<QuarelProcessor>();

    // The block size matches the 512-sample blocks that play feeds.
    void SetUp() override { processor->prepareToPlay (48000.0, 512); }

    void play (const juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        // Only whole blocks are played, and the remainder is dropped. For 48000 samples that is 93
        // blocks, or 47616 samples, and the last 192 are never heard.
        for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (2, 512);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, start, 512);
            processor->processBlock (block, midi);
        }
    }

    // LEARN on, the audio played, LEARN off.
    void capture (int kind, const juce::AudioBuffer<float>& audio)
    {
        processor->startLearning (kind);
        play (audio);
        processor->startLearning (kind);
    }

    // This gives a bright reference as audio and captures plain noise as the source. A failed
    // ASSERT here only returns from this helper, so the calling test carries on.
    void prepareMatch()
    {
        ASSERT_GT (processor->setReferenceFromAudio (noise (48000, true), 48000.0), 0);
        capture (MatchAnalyser::source, noise (48000, false));
        ASSERT_TRUE (processor->canMatch());
    }

    // Polls for up to 20 s in 10 ms runs of the message loop. It returns false on timeout, so the
    // caller's ASSERT fails instead of hanging.
    bool settle()
    {
        auto& control = processor->getMatchControl();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (control.isPending() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return ! control.isPending();
    }

    void runMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // The plain value is converted to 0..1 and set with notification, so the processor's parameter
    // listeners see the change as they would from a host.
    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float plain (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // Snapshot of every band parameter of channel c, plus its two filters, keyed for whole-map
    // comparison.
    Values channel (int c)
    {
        Values values;
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < ParamIds::numBandKinds; ++k)
                values[quarel::bandParamId (c, b, k)] = plain (quarel::bandParamId (c, b, k));
        values["hpf"] = plain (c == 0 ? ParamIds::hpfA : ParamIds::hpfB);
        values["lpf"] = plain (c == 0 ? ParamIds::lpfA : ParamIds::lpfB);
        return values;
    }

    // How much louder channel c's bands make 12 kHz than 200 Hz, in the analogue model.
    double trebleLiftDb (int c)
    {
        // Eight slots serve the four bands. designPrototypes returns how many it appended, and
        // count advances by that.
        quarel::AnalogPrototype prototypes[8];
        int count = 0;
        double corner = 0.0;
        for (int b = 0; b < 4; ++b)
        {
            quarel::BandSettings band;
            band.band = b;
            band.shelf = plain (quarel::bandParamId (c, b, ParamIds::kindShelf)) > 0.5f;
            // A band that is switched off is modelled with 0 dB gain.
            band.gainDb = plain (quarel::bandParamId (c, b, ParamIds::kindOn)) > 0.5f ? plain (quarel::bandParamId (c, b, ParamIds::kindGain)) : 0.0f;
            band.bw = plain (quarel::bandParamId (c, b, ParamIds::kindBw));
            band.freqHz = plain (quarel::bandParamId (c, b, ParamIds::kindFreq));
            count += quarel::designPrototypes (band, prototypes + count);
            // The high-pass corner is taken from the first band only.
            if (b == 0)
                corner = quarel::highPassCorner (band);
        }
        // A positive result means the bands raise 12 kHz above 200 Hz.
        return quarel::analogResponseDb (prototypes, count, corner, 12000.0) - quarel::analogResponseDb (prototypes, count, corner, 200.0);
    }
};
}

TEST_F (MatchControlTest, CapturedReferenceAndSourceMatchOneChannelAndUndoRestoresIt)
{
    // Both spectra here are learnt by playing, with no file.
    capture (MatchAnalyser::reference, noise (48000, true));
    capture (MatchAnalyser::source, noise (48000, false));
    ASSERT_TRUE (processor->canMatch());

    const auto beforeA = channel (0), beforeB = channel (1);
    processor->matchAsync (0);
    // Busy is reported straight away, before any message has run, so the result can only arrive
    // later through the loop.
    EXPECT_TRUE (processor->isMatchBusy());
    ASSERT_TRUE (settle());

    EXPECT_EQ (processor->getMatchControl().getLastMatchedChannel(), 0);
    EXPECT_NE (channel (0), beforeA);
    // The reference is brighter by up to about 12 dB, so a match must lift the treble by more than
    // 5 dB.
    EXPECT_GT (trebleLiftDb (0), 5.0);
    EXPECT_EQ (channel (1), beforeB);

    // Undo restores channel A and clears the last matched channel to -1. With nothing left to
    // undo, a second call returns false.
    EXPECT_TRUE (processor->undoMatch());
    EXPECT_EQ (channel (0), beforeA);
    EXPECT_EQ (processor->getMatchControl().getLastMatchedChannel(), -1);
    EXPECT_FALSE (processor->undoMatch());
}

TEST_F (MatchControlTest, FileReferenceUndoReturnsToBeforeTheFirstMatchOfTheChannel)
{
    // The temporary file is deleted when this object is destroyed.
    juce::TemporaryFile wav (".wav");
    {
        const auto audio = noise (48000, true);
        // The writer owns the released stream. Destroying it at the end of this block finishes the
        // file before it is read.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            wav.getFile().createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    ASSERT_TRUE (processor->setReferenceFromFile (wav.getFile()).wasOk());
    capture (MatchAnalyser::source, noise (48000, false));

    // Two matches on A (the second through a new amount), then undo: back to before the first.
    const auto beforeA = channel (0), beforeB = channel (1);
    processor->matchAsync (0);
    ASSERT_TRUE (settle());
    const auto firstA = channel (0);
    // Changing the amount reruns the match on the channel already matched, which the next check
    // confirms.
    set (ParamIds::matchAmt, 40.0f);
    ASSERT_TRUE (settle());
    EXPECT_NE (channel (0), firstA) << "a new amount runs the match again";
    // One undo goes back to beforeA, not to firstA, so it covers both matches.
    EXPECT_TRUE (processor->undoMatch());
    EXPECT_EQ (channel (0), beforeA);

    // After an undo a new amount runs nothing.
    set (ParamIds::matchAmt, 100.0f);
    // This gives any rerun 150 ms of message processing to start before checking that none did.
    runMessages (150);
    EXPECT_FALSE (processor->isMatchBusy());
    EXPECT_EQ (channel (0), beforeA);

    // A, then B, then undo: B is restored and A keeps its match.
    processor->matchAsync (0);
    ASSERT_TRUE (settle());
    const auto matchedA = channel (0);
    processor->matchAsync (1);
    ASSERT_TRUE (settle());
    EXPECT_GT (trebleLiftDb (1), 5.0);
    // Undo restores only the channel matched last, B. A keeps its matched values.
    EXPECT_TRUE (processor->undoMatch());
    EXPECT_EQ (channel (1), beforeB);
    EXPECT_EQ (channel (0), matchedA);
}

TEST_F (MatchControlTest, AnAmountSetWhileTheMatchRunsIsApplied)
{
    prepareMatch();

    // During the channel's first match, and during a later one.
    for (int round = 0; round < 2; ++round)
    {
        // In round 0 the channel has no match yet, so this runs nothing. In round 1 the channel
        // was matched at 0, so this reruns the match and settle waits for it.
        set (ParamIds::matchAmt, 100.0f);
        ASSERT_TRUE (settle());
        processor->matchAsync (0);
        // The match must still be running when the amount changes, or the test would not cover a
        // change made mid-match.
        ASSERT_TRUE (processor->isMatchBusy());
        set (ParamIds::matchAmt, 0.0f);
        ASSERT_TRUE (settle());

        // Amount 0: every band off, both filters off.
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (plain (quarel::bandParamId (0, b, ParamIds::kindOn)), 0.0f) << "round " << round << " band " << b + 1;
        EXPECT_EQ (plain (ParamIds::hpfA), 0.0f);
        EXPECT_EQ (plain (ParamIds::lpfA), 0.0f);
    }
}

TEST_F (MatchControlTest, NothingRunsWithoutSpectraOrBeforeAMatch)
{
    const auto before = channel (0);
    // With no spectra captured, matchAsync starts nothing.
    processor->matchAsync (0);
    EXPECT_FALSE (processor->isMatchBusy());

    prepareMatch();
    // Spectra exist now, but no channel has been matched, so an amount change must start nothing.
    set (ParamIds::matchAmt, 30.0f);
    runMessages (150);
    EXPECT_FALSE (processor->isMatchBusy());
    EXPECT_EQ (channel (0), before);
}

// A host prepares the audio again for a new rate or block size, before many exports, and when it restarts the
// plug-in for a new latency (PHASE or OS): what was learned by playing stays at the same rate and goes at a new
// one; a dropped file stays either way, and a lit LEARN key stays lit.
TEST_F (MatchControlTest, APrepareKeepsADroppedFileAndWhatWasPlayedOnlyAtTheSameRate)
{
    for (const bool dropped : { false, true })
        for (const double rate : { 48000.0, 96000.0 })
        {
            // A fresh processor for each row keeps spectra and files from carrying over.
            processor = std::make_unique<QuarelProcessor>();
            processor->prepareToPlay (48000.0, 512);
            if (dropped)
            {
                ASSERT_GT (processor->setReferenceFromAudio (noise (48000, true), 48000.0), 0);
            }
            capture (MatchAnalyser::source, noise (48000, false));
            processor->startLearning (MatchAnalyser::reference);   // LEARN REF stays lit
            // The reference spectrum is also being learnt from this playing, with the key still
            // lit.
            play (noise (48000, true));
            ASSERT_TRUE (processor->canMatch());

            processor->releaseResources();
            // This mimics a host that re-prepares, here with a block size of 256 and either the
            // same rate or a new one.
            processor->prepareToPlay (rate, 256);

            const bool sameRate = rate == 48000.0;
            auto& analyser = processor->getMatchAnalyser();
            // Played spectra survive only at 48 kHz. At 96 kHz matching is off even with a dropped
            // file, because the source was played.
            EXPECT_EQ (processor->canMatch(), sameRate) << dropped << " " << rate;
            EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source) > 0, sameRate) << dropped << " " << rate;
            EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference) > 0, sameRate) << dropped << " " << rate;
            // A dropped file survives the prepare at either rate.
            EXPECT_EQ (processor->getMatchControl().hasLoadedReference(), dropped) << rate;
            EXPECT_EQ (analyser.getMode(), MatchAnalyser::reference) << dropped << " " << rate;
        }
}

TEST_F (MatchControlTest, TrueGainWritesTheBandsAnaloguePeak)
{
    quarel::MatchSetting setting;
    setting.bands[1] = { true, false, 20.0f, 5.0f, 560.0f };

    struct Case { bool trueGain; float shownGain; };
    for (const auto c : { Case { false, 20.0f }, Case { true, 8.0f } })
    {
        set (ParamIds::trueGain, c.trueGain ? 1.0f : 0.0f);
        // applyMatch writes the parameters before it returns, so they are read without settling.
        processor->getMatchControl().applyMatch (setting, 0);
        // With true gain off, the band's gain is written as 20. With it on, it is written as 8,
        // within 0.05.
        EXPECT_NEAR (plain ("a2Gain"), c.shownGain, 0.05f) << "true gain " << c.trueGain;
    }
}

TEST_F (MatchControlTest, DestroyingTheProcessorWhileAMatchRunsIsSafe)
{
    prepareMatch();
    processor->matchAsync (0);
    // The match thread must still be running when the processor goes.
    ASSERT_TRUE (processor->isMatchBusy());

    processor.reset();
    // A result posted by the match thread must find the processor gone and do nothing.
    runMessages (300);
    SUCCEED();
}

TEST_F (MatchControlTest, DestroyingTheProcessorWhileAFileIsReadIsSafe)
{
    // Long enough that the reading is still under way, short enough to write quickly.
    const auto file = juce::File::createTempFile (".wav");
    {
        // This is 20 s at 48 kHz, or 960000 frames.
        const auto audio = noise (48000 * 20, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    // The file is read in the background, so reading is still reported straight after the call.
    processor->getMatchControl().learnReferenceFile (file);
    ASSERT_TRUE (processor->getMatchControl().isReadingReferenceFile());

    processor.reset(); // stops the reading and waits for it
    runMessages (300);
    // The file is deleted only after the processor, and with it the reading, is gone.
    file.deleteFile();
    SUCCEED();
}

TEST_F (MatchControlTest, ARefusalGivenBackUnreadWaitsBeforeOnesMadeSince)
{
    auto& match = processor->getMatchControl();
    // Asks to learn a file that does not exist, then waits up to 10 s, in 10 ms runs, for the
    // reading to end and queue its refusal.
    const auto refuse = [&] (const juce::String& name)
    {
        match.learnReferenceFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name));
        for (int waited = 0; match.isReadingReferenceFile() && waited < 10000; waited += 10)
            runMessages (10);
    };
    refuse ("quarel missing first.wav");
    // takeRefusal hands the queued message out and clears it. The message quotes the file name.
    const auto unread = match.takeRefusal();
    ASSERT_TRUE (unread.contains ("\"quarel missing first.wav\"")) << unread;

    refuse ("quarel missing second.wav");
    // The second refusal is already queued when the first is given back, and the returned one must
    // go in front.
    match.giveBackRefusal (unread);
    const auto waiting = match.takeRefusal();
    EXPECT_TRUE (waiting.startsWith (unread + "\n")) << waiting;
    EXPECT_TRUE (waiting.contains ("\"quarel missing second.wav\"")) << waiting;
    EXPECT_EQ (match.takeRefusal(), "") << "handed out once";
}

TEST_F (MatchControlTest, ALaterDropReplacesAnEarlierOneOnlyOnceItIsLearntAndEveryRefusalIsKept)
{
    // The second file is dropped at once: however the readings run, the first is not finished before it.
    const auto folder = juce::File::createTempFile ("drops");
    folder.createDirectory();
    // Writes 16-bit stereo noise of seconds × 48000 frames, or silence. The 20 s files take far
    // longer to read than the 1 s ones.
    const auto write = [&folder] (const juce::String& name, double seconds, bool silent)
    {
        const auto file = folder.getChildFile (name);
        auto audio = noise ((int) (seconds * 48000.0), false);
        if (silent)
            audio.clear();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    };
    const auto longFile = write ("long.wav", 20.0, false);
    const auto longSilence = write ("long silence.wav", 20.0, true);
    const auto good = write ("good.wav", 1.0, false);
    const auto silence = write ("silence.wav", 1.0, true);
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("no audio");
    const juce::String silenceRefused = "\"silence.wav\" holds only silence.";

    // Each row gives the two drops, the reference name expected at the end ("" for none), and the
    // refusals in the order they arrive.
    const struct { juce::File first, second; juce::String learnt; juce::StringArray refused; } table[] = {
        { longFile, silence, "long", { silenceRefused } },
        { longFile, good, "good", {} },
        { good, longSilence, "good", { "\"long silence.wav\" holds only silence." } },
        { longSilence, text, "", { "\"notes.wav\" is not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file that can be read.",
                                   "\"long silence.wav\" holds only silence." } },
    };
    // Long then silence: the quick silent file is refused and the long one is still learnt. Long
    // then good: good replaces long with no refusal. Good then long silence: good stays. Long
    // silence then text: the text is refused first and nothing is learnt.
    for (const auto& row : table)
    {
        const auto what = row.first.getFileName() + " then " + row.second.getFileName();
        processor = std::make_unique<QuarelProcessor>();
        auto& match = processor->getMatchControl();
        match.learnReferenceFile (row.first);
        match.learnReferenceFile (row.second);
        // The reading name switches to the second drop at once.
        EXPECT_EQ (match.getReadingName(), row.second.getFileNameWithoutExtension()) << what;

        juce::StringArray refused;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        // Polls for up to 30 s, collecting refusals as they come, because each take clears what it
        // hands out.
        while (match.isReadingReferenceFile() && std::chrono::steady_clock::now() < end)
        {
            runMessages (10);
            refused.addLines (match.takeRefusal());
        }
        // A refusal posted as the reading ends still gets 50 ms to arrive.
        runMessages (50);
        refused.addLines (match.takeRefusal());
        // Empty takes add empty lines, which would spoil the joined comparison.
        refused.removeEmptyStrings();
        EXPECT_FALSE (match.isReadingReferenceFile()) << what;
        EXPECT_EQ (match.getReferenceName(), row.learnt) << what;
        EXPECT_EQ (refused.joinIntoString (" | "), row.refused.joinIntoString (" | ")) << what;
    }
    folder.deleteRecursively();
}
