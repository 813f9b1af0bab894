/*
 * On construction, starts a watchdog thread that waits until the deadline passes or the destructor
 * sets finished. If the wait times out, the watchdog marks passed and cancels the stream.
 */
#include "StreamDeadline.h"

namespace vesk::online
{
StreamDeadline::StreamDeadline (juce::WebInputStream& stream, juce::uint32 deadlineMs)
{
    const auto now = juce::Time::getMillisecondCounter();
    // The deadline is an absolute millisecond-counter value; one already past gives a wait of 0
    // and cancels at once.
    const auto waitMs = deadlineMs > now ? deadlineMs - now : 0u;

    watchdog = std::thread ([this, &stream, waitMs]
    {
        juce::Thread::setCurrentThreadName ("QUAREL deadline");
        std::unique_lock<std::mutex> guard (lock);

        if (! wake.wait_for (guard, std::chrono::milliseconds (waitMs), [this] { return finished; }))
        {
            passed = true;
            stream.cancel();
        }
    });
}

StreamDeadline::~StreamDeadline()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }

    wake.notify_all();
    watchdog.join();
}

bool StreamDeadline::hasPassed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return passed;
}
}
