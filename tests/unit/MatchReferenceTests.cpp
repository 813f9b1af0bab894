#include <gtest/gtest.h>

#include "processor/MatchReferenceFile.h"
#include "processor/QuarelProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using quarel::MatchAnalyser;

namespace
{
juce::AudioBuffer<float> stereoTone (int numSamples, float leftGain, float rightGain)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = 0.5f * std::sin (0.05f * (float) i);
        buffer.setSample (0, i, leftGain * x);
        buffer.setSample (1, i, rightGain * x);
    }
    return buffer;
}

class MatchReferenceTest : public ::testing::Test
{
protected:
    QuarelProcessor processor;
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override
    {
        folder.createDirectory();
        processor.prepareToPlay (48000.0, 512);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeAudio (const juce::String& name, juce::AudioFormat&& format, const juce::AudioBuffer<float>& audio,
                           double rate, int bits)
    {
        const auto file = folder.getChildFile (name);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    void play (const juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (2, 512);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, start, 512);
            processor.processBlock (block, midi);
        }
    }

    std::vector<double> reference()
    {
        std::vector<double> out;
        processor.getMatchControl().referenceSpectrum (out);
        return out;
    }
};
}

TEST_F (MatchReferenceTest, AudioFilesBecomeTheReference)
{
    struct Case { const char* name; std::function<juce::AudioFormat*()> format; int bits; double tolerance; };
    const Case cases[] = {
        { "ref.wav", [] { return new juce::WavAudioFormat(); }, 32, 1e-3 },
        { "ref.flac", [] { return new juce::FlacAudioFormat(); }, 24, 1e-3 },
        { "ref.aiff", [] { return new juce::AiffAudioFormat(); }, 24, 1e-3 },
        { "ref.ogg", [] { return new juce::OggVorbisAudioFormat(); }, 16, 0.1 },   // lossy
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::AudioFormat> format (c.format());
        const auto file = writeAudio (c.name, std::move (*format), stereoTone (48000, 1.0f, 0.5f), 48000.0, c.bits);
        const auto result = processor.setReferenceFromFile (file);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (processor.getMatchControl().hasLoadedReference());

        const auto spectrum = reference();
        ASSERT_EQ (spectrum.size(), (size_t) MatchAnalyser::numBins);
        EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 65) << c.name;

        // The file's channels are analysed as their mean, like a captured stereo signal.
        std::vector<double> expected;
        MatchAnalyser::learnBuffer (stereoTone (48000, 0.75f, 0.75f), expected);
        EXPECT_NEAR (spectrum[65] / expected[65], 1.0, c.tolerance) << c.name;

        // A reference alone is not enough to match.
        EXPECT_FALSE (processor.canMatch());
    }
}

TEST_F (MatchReferenceTest, BadFilesFailClearlyAndKeepTheReference)
{
    ASSERT_TRUE (processor.setReferenceFromFile (writeAudio ("good.wav", juce::WavAudioFormat(), stereoTone (20000, 1.0f, 1.0f), 48000.0, 24)));
    const auto before = reference();

    const auto empty = folder.getChildFile ("empty.wav");
    empty.create();
    juce::AudioBuffer<float> silence (2, 20000);
    silence.clear();
    const auto garbage = folder.getChildFile ("garbage.flac");
    garbage.replaceWithText ("this is no audio at all, only text that looks nothing like a stream");

    const juce::File files[] = {
        folder.getChildFile ("missing.wav"),
        empty,
        garbage,
        writeAudio ("short.wav", juce::WavAudioFormat(), stereoTone (8000, 1.0f, 1.0f), 48000.0, 16),
        writeAudio ("silent.wav", juce::WavAudioFormat(), silence, 48000.0, 16),
    };

    for (const auto& file : files)
    {
        const auto result = processor.setReferenceFromFile (file);
        EXPECT_TRUE (result.failed()) << file.getFileName();
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFileName())) << result.getErrorMessage();
        EXPECT_EQ (reference(), before) << file.getFileName();
    }
}

TEST_F (MatchReferenceTest, AudioShorterThanAFrameIsNoReference)
{
    juce::AudioBuffer<float> shortAudio = stereoTone (8191, 1.0f, 1.0f);
    EXPECT_EQ (processor.setReferenceFromAudio (shortAudio, 48000.0), 0);
    EXPECT_FALSE (processor.getMatchControl().hasLoadedReference());
    EXPECT_EQ (reference(), std::vector<double> ((size_t) MatchAnalyser::numBins, 0.0));
}

TEST_F (MatchReferenceTest, AReferenceAtAnotherRateIsReadAtTheNearestBin)
{
    // Capture at 48 kHz. A 96 kHz file's bin j sits at the capture's bin 2j; a 24 kHz file ends at bin 2048.
    juce::AudioBuffer<float> audio = stereoTone (40000, 1.0f, 1.0f);
    std::vector<double> learnt;
    MatchAnalyser::learnBuffer (audio, learnt);

    struct Case { double rate; };
    for (const auto c : { Case { 96000.0 }, Case { 24000.0 } })
    {
        ASSERT_GT (processor.setReferenceFromAudio (audio, c.rate), 0);
        const auto spectrum = reference();
        const double ratio = 48000.0 / c.rate;
        for (int i = 0; i < MatchAnalyser::numBins; ++i)
        {
            const int n = juce::jlimit (0, MatchAnalyser::numBins - 1, (int) std::nearbyint (i * ratio));
            ASSERT_EQ (spectrum[(size_t) i], learnt[(size_t) n]) << "rate " << c.rate << " bin " << i;
        }
    }
}

TEST_F (MatchReferenceTest, CaptureThroughTheProcessorTakesTheMeanOfBothChannels)
{
    processor.startLearning (MatchAnalyser::source);
    play (stereoTone (48000, 1.0f, -1.0f));     // left and right cancel
    processor.startLearning (MatchAnalyser::source);

    auto& analyser = processor.getMatchAnalyser();
    EXPECT_EQ (analyser.getMode(), MatchAnalyser::none);

    std::vector<double> source;
    ASSERT_EQ (analyser.averagedSpectrum (MatchAnalyser::source, source), (47616 - 8192) / 4096 + 1);
    EXPECT_LT (*std::max_element (source.begin(), source.end()), 1e-12);
    EXPECT_FALSE (processor.canMatch());

    processor.startLearning (MatchAnalyser::reference);
    play (stereoTone (20480, 1.0f, 1.0f));
    processor.startLearning (MatchAnalyser::reference);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference), 4);
    EXPECT_TRUE (processor.canMatch());
}

TEST_F (MatchReferenceTest, AHeaderThatClaimsMoreThanTheFileHoldsReadsOnlyWhatIsThere)
{
    // A 16-bit stereo WAV of 1000 frames whose data chunk claims 2 GB: the reader would hand back silence
    // up to the 600 s cap; from memory and from a file, only the frames the bytes can carry are read.
    const auto file = writeAudio ("claims.wav", juce::WavAudioFormat(), stereoTone (1000, 1.0f, 1.0f), 48000.0, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    const char tag[] = "data";
    const auto dataChunk = std::search (data, data + bytes.getSize(), tag, tag + 4) - data;
    ASSERT_LT (dataChunk + 8, (long) bytes.getSize());
    const juce::uint32 claimed = 0x7ffffff0;   // little-endian on this machine, as WAV wants
    std::memcpy (data + dataChunk + 4, &claimed, 4);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto fromFile = quarel::readReferenceAudio (file);
    const auto fromMemory = quarel::readReferenceAudio (std::make_unique<juce::MemoryInputStream> (bytes, false), "claims.wav");
    for (const auto* read : { &fromFile, &fromMemory })
    {
        ASSERT_TRUE (read->wasRead()) << read->error;
        EXPECT_GE (read->audio.getNumSamples(), 1000);
        EXPECT_LE (read->audio.getNumSamples(), (int) bytes.getSize() / 4);
    }
}
