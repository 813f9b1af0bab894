#include "ReferenceFileJob.h"

#include "dsp/match/MatchAnalyser.h"
#include "MatchReferenceFile.h"
#include "ReferenceAudioReader.h"

#include <algorithm>

ReferenceFileJob::ReferenceFileJob (juce::File f, Done d)
    : juce::Thread ("reference file"), file (std::move (f)), done (std::move (d))
{
    startThread();
}

ReferenceFileJob::~ReferenceFileJob()
{
    stopThread (-1);
}

void ReferenceFileJob::run()
{
    auto outcome = analyse (file, [this] { return threadShouldExit(); });
    if (! threadShouldExit() && done != nullptr)
        done (std::move (outcome));
}

ReferenceFileJob::Outcome ReferenceFileJob::analyse (const juce::File& source, const std::function<bool()>& cancelled)
{
    using quarel::MatchAnalyser;
    Outcome outcome;
    quarel::ReferenceAudioReader reader (source);
    if (! reader.isOpen())
    {
        outcome.error = reader.getError();
        return outcome;
    }
    outcome.sampleRate = reader.getSampleRate();

    // The file passes through a window of framesPerChunk frames; the overlap of the last frame moves to the
    // front for the next chunk. Frames fall where learnBuffer would put them over the whole file, and each
    // chunk's average is weighted back into one sum, so the result is learnBuffer's over the whole file.
    const int chunkStep = framesPerChunk * MatchAnalyser::hopSize;
    juce::AudioBuffer<float> window (1, chunkStep - MatchAnalyser::hopSize + MatchAnalyser::frameSize);
    std::vector<double> sum ((size_t) MatchAnalyser::numBins, 0.0), part;
    int filled = 0;
    for (;;)
    {
        if (cancelled())
        {
            outcome.error = "cancelled";
            return outcome;
        }

        filled += reader.readNext (window.getWritePointer (0, filled), window.getNumSamples() - filled);
        if (filled < MatchAnalyser::frameSize)
            break;

        const juce::AudioBuffer<float> view (window.getArrayOfWritePointers(), 1, filled);
        const int frames = MatchAnalyser::learnBuffer (view, part);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += part[i] * frames;
        outcome.frames += frames;

        if (filled < window.getNumSamples())
            break; // the file ended inside this chunk
        const int kept = filled - chunkStep;
        std::copy_n (window.getReadPointer (0, chunkStep), kept, window.getWritePointer (0));
        filled = kept;
    }

    if (outcome.frames >= 2)
        for (auto& v : sum)
            v /= outcome.frames;
    // Only the start of a long file is read: where that is silent, saying the file is would be untrue.
    if (reader.readsOnlyTheStart() && std::none_of (sum.begin(), sum.end(), [] (double p) { return p > 0.0; }))
        outcome.error = quarel::refusal::silentAtItsStart (source.getFileName());
    outcome.spectrum = std::move (sum);
    return outcome;
}
