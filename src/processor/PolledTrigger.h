#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/**
    Work for the message thread that any thread may ask for, the audio thread included. On the message
    thread the work runs at once; any other thread only sets an atomic flag, which a timer on the message
    thread polls. (An AsyncUpdater or a posted message locks JUCE's message queue and may allocate, and
    JUCE's own message-thread test takes a mutex.)
*/
class PolledTrigger : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 10;

    /** Starts polling. Built on the message thread, it also knows that thread without asking JUCE. */
    explicit PolledTrigger (std::function<void()> work);
    ~PolledTrigger() override;

    /** Lock-free and allocation-free on every thread other than the message thread. */
    void trigger();
    /** Asks for the work at the next poll, even on the message thread (work that must wait a little). */
    void triggerLater() noexcept { pending.store (true, std::memory_order_release); }

    /** Drops work asked for from another thread that has not run yet. Lock-free, any thread. */
    void cancel() noexcept { pending.store (false, std::memory_order_release); }

private:
    void timerCallback() override;

    std::function<void()> work;
    std::atomic<bool> pending { false };
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (PolledTrigger)
};
