/*
 * Runs the work directly when trigger comes from the recorded message thread, and otherwise leaves
 * it to the timer's poll of the pending flag.
 */
#include "PolledTrigger.h"

PolledTrigger::PolledTrigger (std::function<void()> w) : work (std::move (w))
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread = juce::Thread::getCurrentThreadId();
    startTimer (pollIntervalMs);
}

PolledTrigger::~PolledTrigger()
{
    stopTimer();
}

void PolledTrigger::trigger()
{
    const auto messageThreadId = messageThread.load (std::memory_order_relaxed);
    if (messageThreadId != nullptr && juce::Thread::getCurrentThreadId() == messageThreadId)
        work();
    else
        pending.store (true, std::memory_order_release);
}

void PolledTrigger::timerCallback()
{
    // Built off the message thread, the trigger learns that thread here on the first poll; until
    // then every trigger defers.
    if (messageThread.load (std::memory_order_relaxed) == nullptr)
        messageThread = juce::Thread::getCurrentThreadId();
    if (pending.exchange (false, std::memory_order_acq_rel))
        work();
}
