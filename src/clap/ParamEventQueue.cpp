/*
 * Producer side of the parameter event queue: a spin lock serialises producers around the fifo,
 * and write stores one event or reports a full queue.
 */
#include "ParamEventQueue.h"

namespace quarel::clap
{
bool ParamEventQueue::push (const Event& event, bool mayWait) noexcept
{
    if (mayWait)
    {
        const juce::SpinLock::ScopedLockType lock (producerLock);
        return write (event);
    }

    const juce::SpinLock::ScopedTryLockType lock (producerLock);
    // The audio thread never waits: if another producer holds the lock, the event is dropped and
    // false is returned.
    return lock.isLocked() && write (event);
}

bool ParamEventQueue::write (const Event& event) noexcept
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        events[(size_t) scope.startIndex1] = event;
    else if (scope.blockSize2 > 0)
        events[(size_t) scope.startIndex2] = event;
    else
        return false;
    return true;
}
}
