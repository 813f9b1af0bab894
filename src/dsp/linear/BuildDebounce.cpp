#include "BuildDebounce.h"

namespace quarel
{
void BuildDebounce::restart() noexcept
{
    lastBuilt = 0;
    lastSeen = 0;
    seenAt = 0.0;
}

bool BuildDebounce::isDue (int c, double nowMs) noexcept
{
    if ((c & 1) != 0 || c == lastBuilt)
        return false;

    if (c != lastSeen)
    {
        lastSeen = c;
        seenAt = nowMs;
        return lastBuilt == 0;
    }
    return lastBuilt == 0 || nowMs - seenAt >= restMs;
}
}
