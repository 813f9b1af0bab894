/*
 * Combines the flags set by the format and the host's name with what prepares and timed-out waits
 * have shown.
 */
#include "HostRestarts.h"

bool HostRestarts::holdForRestart() const noexcept
{
    // A hold applies only when the format promises restarts, no host rule denies them, and no wait
    // has run out since the last answering prepare.
    return formatSaysRestarts.load (std::memory_order_relaxed) && ! hostSaysNever.load (std::memory_order_relaxed)
           && learnt != Learnt::no;
}

void HostRestarts::notePrepare (bool answersLatencyChange) noexcept
{
    if (answersLatencyChange)
        learnt = Learnt::yes;
}
