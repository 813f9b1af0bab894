#pragma once

#include <cstdint>

namespace quarel
{
/**
    What the linear-phase path did since it was last asked, one bit per kind of event, so that a
    measurement can name the work in a slow block. Written and read on the audio thread only: noting
    an event is one OR, and nothing else reads it in the product.
*/
class LinearPhaseEvents
{
public:
    enum Event : std::uint32_t
    {
        requestSent = 1u << 0,       // a changed request went to the builder
        kernelTaken = 1u << 1,       // a finished kernel moved into the idle slot; its transforms begin
        kernelDropped = 1u << 2,     // a finished kernel was taken and dropped as too old
        warmingDropped = 1u << 3,    // a kernel still warming up made way for a newer one
        transforming = 1u << 4,      // the incoming kernel's partitions were transformed
        transformsDone = 1u << 5,    // ... the last of them
        incomingRunning = 1u << 6,   // the incoming kernel was switched on to run beside the one playing
        warmUpEnded = 1u << 7,
        crossfadeStarted = 1u << 8,
        crossfadeEnded = 1u << 9,    // the incoming kernel plays alone
        swappedIn = 1u << 10,        // a warmed kernel swapped in without a crossfade
        holdStarted = 1u << 11,
        holdEnded = 1u << 12,
        engaged = 1u << 13,
        disengaged = 1u << 14,
    };
    static constexpr int numEvents = 15;

    void note (Event event) noexcept { bits |= event; }

    /** The events since the last take, and forgets them. */
    std::uint32_t take() noexcept
    {
        const auto taken = bits;
        bits = 0;
        return taken;
    }

    static const char* name (int eventIndex) noexcept;

private:
    std::uint32_t bits = 0;
};
}
