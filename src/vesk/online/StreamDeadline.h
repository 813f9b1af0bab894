#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vesk::online
{
    /** Cancels a stream from a watchdog thread when its deadline passes, whatever the stream is waiting for
        (connecting, headers, a slow body). Ends, and stops watching, when destroyed. */
    class StreamDeadline
    {
    public:
        StreamDeadline (juce::WebInputStream& stream, juce::uint32 deadlineMs);
        ~StreamDeadline();

        bool hasPassed() const;

    private:
        mutable std::mutex lock;
        std::condition_variable wake;
        bool finished = false;
        bool passed = false;
        std::thread watchdog;

        JUCE_DECLARE_NON_COPYABLE (StreamDeadline)
    };
}
