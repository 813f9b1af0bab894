#include <gtest/gtest.h>

#include "dsp/match/MatchAnalyser.h"
#include "editor/ReferenceFileJob.h"
#include "processor/MatchReferenceFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

using quarel::MatchAnalyser;

namespace
{
juce::File writeNoiseWav (int numSamples)
{
    juce::AudioBuffer<float> audio (1, numSamples);
    juce::Random random (11);
    for (int i = 0; i < numSamples; ++i)
        audio.setSample (0, i, random.nextFloat() - 0.5f);
    const auto file = juce::File::createTempFile (".wav");
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        file.createOutputStream().release(), 48000.0, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    return file;
}
}

TEST (ReferenceFileJob, ChunksLearnWhatTheWholeBufferLearns)
{
    // Lengths around the chunk edges: a part-chunk, exactly two chunks of frames, one frame over.
    const int chunk = ReferenceFileJob::framesPerChunk * MatchAnalyser::hopSize;
    for (const int numSamples : { MatchAnalyser::frameSize, chunk / 2, 2 * chunk + MatchAnalyser::hopSize, 2 * chunk + 3 * MatchAnalyser::hopSize + 17 })
    {
        const auto file = writeNoiseWav (numSamples);
        std::vector<double> expected;
        const int frames = MatchAnalyser::learnBuffer (quarel::readReferenceAudio (file).audio, expected);

        const auto outcome = ReferenceFileJob::analyse (file, [] { return false; });
        EXPECT_TRUE (outcome.error.isEmpty());
        EXPECT_EQ (outcome.frames, frames) << numSamples;
        EXPECT_DOUBLE_EQ (outcome.sampleRate, 48000.0);
        ASSERT_EQ (outcome.spectrum.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (outcome.spectrum[i], expected[i], 1e-9 * (1.0 + expected[i])) << numSamples << " bin " << i;
        file.deleteFile();
    }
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
