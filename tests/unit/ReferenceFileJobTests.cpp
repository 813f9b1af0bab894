#include <gtest/gtest.h>

#include "dsp/match/MatchAnalyser.h"
#include "processor/ReferenceFileJob.h"
#include "processor/ReferenceAudioReader.h"
#include "TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

using quarel::MatchAnalyser;

namespace
{
juce::AudioBuffer<float> noise (int channels, int numSamples)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    juce::Random random (11);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    return audio;
}

/** A WAV of audio at 48 kHz; 32-bit float keeps every sample exact. */
juce::File writeWav (const juce::AudioBuffer<float>& audio, int bits = 32)
{
    const auto file = juce::File::createTempFile (".wav");
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        file.createOutputStream().release(), 48000.0, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::File writeNoiseWav (int numSamples)
{
    return writeWav (noise (1, numSamples), 24);
}
}

TEST (ReferenceFileJob, ChunksLearnWhatTheWholeBufferLearns)
{
    // Lengths around the chunk edges: one frame, a part-chunk, exactly two chunks of frames, one frame over;
    // mono, stereo (their mean) and six channels (the mean of the first two; the rest differ and are ignored).
    const int chunk = ReferenceFileJob::framesPerChunk * MatchAnalyser::hopSize;
    const struct { int numSamples, channels; } table[] = {
        { MatchAnalyser::frameSize, 1 }, { chunk / 2, 2 }, { 2 * chunk + MatchAnalyser::hopSize, 1 },
        { 2 * chunk + 3 * MatchAnalyser::hopSize + 17, 2 }, { chunk + 5 * MatchAnalyser::hopSize, 6 },
    };
    for (const auto& row : table)
    {
        const auto audio = noise (row.channels, row.numSamples);
        const auto file = writeWav (audio);
        std::vector<double> expected;
        const int frames = MatchAnalyser::learnBuffer (audio, expected);

        const auto outcome = ReferenceFileJob::analyse (file, [] { return false; });
        const auto what = juce::String (row.numSamples) + " x " + juce::String (row.channels);
        EXPECT_TRUE (outcome.error.isEmpty()) << outcome.error;
        EXPECT_EQ (outcome.frames, frames) << what;
        EXPECT_DOUBLE_EQ (outcome.sampleRate, 48000.0);
        ASSERT_EQ (outcome.spectrum.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (outcome.spectrum[i], expected[i], 1e-9 * (1.0 + expected[i])) << what << " bin " << i;
        file.deleteFile();
    }
}

TEST (ReferenceFileJob, FifteenMinutesAreReadInPiecesUpToTenMinutes)
{
    // 15 min of mono 16-bit noise at 44.1 kHz, one block written over and over (80 MB on disk).
    constexpr double rate = 44100.0;
    const auto block = noise (1, 1 << 16);
    const auto file = juce::File::createTempFile (".wav");
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        for (juce::int64 written = 0; written < (juce::int64) (900 * rate); written += block.getNumSamples())
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()));
    }

    constexpr juce::int64 tenMinutes = 26460000;
    quarel::ReferenceAudioReader reader (file);
    ASSERT_TRUE (reader.isOpen()) << reader.getError();
    EXPECT_EQ (reader.getLength(), tenMinutes);
    std::vector<float> piece (100003);
    juce::int64 read = 0;
    for (int n; (n = reader.readNext (piece.data(), (int) piece.size())) > 0;)
        read += n;
    EXPECT_EQ (read, tenMinutes);

    const auto outcome = ReferenceFileJob::analyse (file, [] { return false; });
    EXPECT_TRUE (outcome.error.isEmpty()) << outcome.error;
    EXPECT_EQ (outcome.frames, (tenMinutes - MatchAnalyser::frameSize) / MatchAnalyser::hopSize + 1);
    file.deleteFile();
}

// Only the first ten minutes of a longer file are read: where they are silent, the refusal says so of them, not
// of the whole file, which may play later; a file silent to its end within them is refused as silent.
TEST (ReferenceFileJob, AFileSilentInTheTenMinutesReadIsNotCalledSilentWhole)
{
    constexpr double rate = 1000.0; // the lowest rate taken: ten minutes in a small file
    const auto write = [] (double seconds, bool endsInNoise) {
        const auto file = juce::File::createTempFile (".wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> silence (1, (int) (seconds * rate));
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        if (endsInNoise)
        {
            const auto tail = noise (1, (int) (10.0 * rate));
            writer->writeFromAudioSampleBuffer (tail, 0, tail.getNumSamples());
        }
        return file;
    };
    const struct
    {
        double silentSeconds;
        bool endsInNoise;
        const char* refusal;
    } table[] = {
        { 700.0, true, " holds only silence in its first 10 minutes, all that is read of a longer file." },
        { 590.0, false, "" }, // refused as silent where the spectrum is installed, as any silent file
        { 590.0, true, "" },  // learnt
    };
    for (const auto& row : table)
    {
        const auto file = write (row.silentSeconds, row.endsInNoise);
        const auto outcome = ReferenceFileJob::analyse (file, [] { return false; });
        const auto expected = juce::String (row.refusal).isEmpty() ? juce::String() : "\"" + file.getFileName() + "\"" + row.refusal;
        EXPECT_EQ (outcome.error, expected) << row.silentSeconds << " s";
        file.deleteFile();
    }
}

TEST (ReferenceFileJob, TheMp3FixtureIsLearnt)
{
    // 1 kHz at 44.1 kHz peaks near bin 1000 / 44100 x 8192 = 185.8.
    const auto outcome = ReferenceFileJob::analyse (juce::File (testpaths::dataDir()).getChildFile ("audio/tone.mp3"), [] { return false; });
    ASSERT_TRUE (outcome.error.isEmpty()) << outcome.error;
    EXPECT_DOUBLE_EQ (outcome.sampleRate, 44100.0);
    EXPECT_GE (outcome.frames, 10);
    const auto peak = std::max_element (outcome.spectrum.begin(), outcome.spectrum.end()) - outcome.spectrum.begin();
    EXPECT_NEAR ((double) peak, 185.8, 1.0);
}

TEST (ReferenceFileJob, CancelStopsBetweenChunksAndReportsNothing)
{
    const auto file = writeNoiseWav (3 * ReferenceFileJob::framesPerChunk * MatchAnalyser::hopSize);
    int looks = 0;
    const auto outcome = ReferenceFileJob::analyse (file, [&looks] { return ++looks == 2; });
    EXPECT_EQ (outcome.error, "cancelled");
    EXPECT_EQ (looks, 2);

    std::atomic<int> reports { 0 };
    {
        ReferenceFileJob job (file, [&reports] (ReferenceFileJob::Outcome) { ++reports; });
    } // destroyed at once: cancelled and joined
    EXPECT_LE (reports.load(), 1);
    ReferenceFileJob finished (file, [&reports] (ReferenceFileJob::Outcome o) { if (o.frames > 0) reports += 10; });
    while (finished.isRunning())
        juce::Thread::sleep (5);
    EXPECT_GE (reports.load(), 10);
    file.deleteFile();
}

TEST (ReferenceFileJob, UnreadableFileGivesTheReadersReason)
{
    const auto file = juce::File::createTempFile (".wav");
    file.replaceWithText ("not audio");
    const auto outcome = ReferenceFileJob::analyse (file, [] { return false; });
    EXPECT_FALSE (outcome.error.isEmpty());
    EXPECT_EQ (outcome.frames, 0);
    file.deleteFile();
}
