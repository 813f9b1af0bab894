#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    Reads a dropped reference file and learns its spectrum on a thread of its own, so that ten minutes of
    high-rate audio never hold up the host's message thread. The file is read a chunk at a time, so a long
    one never sits in memory whole. Destroying the job cancels it and waits for it;
    a cancelled job reports nothing.
*/
class ReferenceFileJob : private juce::Thread
{
public:
    struct Outcome
    {
        juce::String error;              // empty when the file was read
        std::vector<double> spectrum;    // summed as MatchAnalyser::learnBuffer sums it
        int frames = 0;
        double sampleRate = 0.0;
    };

    /** Called on the job's thread with the outcome, unless the job was cancelled. */
    using Done = std::function<void (Outcome)>;

    ReferenceFileJob (juce::File file, Done done);
    ~ReferenceFileJob() override;

    bool isRunning() const { return isThreadRunning(); }
    /** Asks the job to stop without waiting for it, so that several can be stopped at once. */
    void cancel() { signalThreadShouldExit(); }

    /** Analysis frames learnt between two looks at the cancel flag: a cancel (a later drop learnt, the plug-in
        closing) waits at most this long on the message thread, about 15 ms of a 192 kHz file. */
    static constexpr int framesPerChunk = 64;

    /** The whole job, on the calling thread; stops early (error "cancelled") once cancelled returns true. */
    static Outcome analyse (const juce::File& file, const std::function<bool()>& cancelled);

private:
    void run() override;

    const juce::File file;
    const Done done;
};
