/*
 * Analyses a reference audio file on its own thread, which the constructor starts, and hands the
 * outcome to done on that thread. analyse averages MatchAnalyser's spectrum over the file chunk by
 * chunk and tests for cancellation before each chunk.
 */
#include "ReferenceFileJob.h"

#include "dsp/match/MatchAnalyser.h"
#include "processor/MatchReferenceFile.h"

ReferenceFileJob::ReferenceFileJob (juce::File f, Done d)
    : juce::Thread ("reference file"), file (std::move (f)), done (std::move (d))
{
    startThread();
}

ReferenceFileJob::~ReferenceFileJob()
{
    // A timeout of -1 waits without limit for run to return, so done is never called once the job
    // is destroyed.
    stopThread (-1);
}

void ReferenceFileJob::run()
{
    auto outcome = analyse (file, [this] { return threadShouldExit(); });
    // A stopped job reports nothing.
    if (! threadShouldExit() && done != nullptr)
        done (std::move (outcome));
}

ReferenceFileJob::Outcome ReferenceFileJob::analyse (const juce::File& source, const std::function<bool()>& cancelled)
{
    using quarel::MatchAnalyser;
    Outcome outcome;
    auto read = quarel::readReferenceAudio (source);
    if (! read.wasRead())
    {
        outcome.error = read.error;
        return outcome;
    }
    outcome.sampleRate = read.sampleRate;

    // Chunks of whole frames in the same positions learnBuffer would take; each chunk's average is
    // weighted back into one sum, so the result is learnBuffer's over the whole file.
    const auto& audio = read.audio;
    const int numSamples = audio.getNumSamples();
    const int chunkStep = framesPerChunk * MatchAnalyser::hopSize;
    std::vector<double> sum ((size_t) MatchAnalyser::numBins, 0.0), part;
    for (int start = 0; start + MatchAnalyser::frameSize <= numSamples; start += chunkStep)
    {
        if (cancelled())
        {
            outcome.error = "cancelled";
            return outcome;
        }

        // A chunk holds framesPerChunk frames: the last one starts (framesPerChunk - 1) hops in
        // and needs frameSize samples. For example, 4 frames with hop 512 and frame 2048 give 3584
        // samples. The end of the file may make a chunk shorter.
        const int length = juce::jmin (numSamples - start, chunkStep - MatchAnalyser::hopSize + MatchAnalyser::frameSize);
        std::vector<float*> channels;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            channels.push_back (const_cast<float*> (audio.getReadPointer (c, start)));
        const juce::AudioBuffer<float> view (channels.data(), (int) channels.size(), length);

        const int frames = MatchAnalyser::learnBuffer (view, part);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += part[i] * frames;
        outcome.frames += frames;
    }

    // With one frame the sum is already the average; with no frames it stays all zero.
    if (outcome.frames >= 2)
        for (auto& v : sum)
            v /= outcome.frames;
    outcome.spectrum = std::move (sum);
    return outcome;
}
