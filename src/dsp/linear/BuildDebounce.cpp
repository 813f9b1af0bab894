/*
 * Converts the rest and cap times to samples and times the changes since the last send.
 */
#include "BuildDebounce.h"

#include <cmath>

namespace quarel
{
void BuildDebounce::prepare (double sampleRate) noexcept
{
    restSamples = (std::int64_t) std::ceil (restSeconds * sampleRate);
    capSamples = (std::int64_t) std::ceil (capSeconds * sampleRate);
    restart();
}

void BuildDebounce::changed (std::int64_t now) noexcept
{
    // Only the first change after a send sets oldestChange and so starts the cap window.
    if (! pending)
        oldestChange = now;
    latestChange = now;
    pending = true;
}

bool BuildDebounce::isDue (std::int64_t now) const noexcept
{
    return pending && (now - latestChange >= restSamples || now - oldestChange >= capSamples);
}
}
