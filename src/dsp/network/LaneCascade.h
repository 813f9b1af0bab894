#pragma once

#include "dsp/Lanes.h"
#include "dsp/BiquadCascade.h"

namespace quarel
{
/**
    Up to three biquads run on both lanes at once, in transposed direct form II. Each lane is
    loaded from its own design; sections beyond a lane's own count pass that lane unchanged.
*/
class LaneCascade
{
public:
    static constexpr int maxSections = BiquadCascade::kMaxSections;

    LaneCascade() noexcept { reset(); }

    /** Unity in both lanes, states cleared. */
    void reset() noexcept;
    /** Loads one lane's coefficients; the states are left as they are. */
    void load (int lane, const BiquadCascade& cascade) noexcept;
    void clearLane (int lane) noexcept;
    void clearStates() noexcept;
    /** Takes one lane (coefficients, states and design) from another cascade. */
    void copyLane (const LaneCascade& source, int lane) noexcept;
    /** Carries the states into another lane routing, given the cascade with the lanes' designs exchanged (each
        design's states on the other lane's signal): exact, the cascade being linear. */
    void rerouteStates (const LaneCascade& crossed, const LaneRouting& routing) noexcept;

    int sectionCount() const noexcept { return count; }

    /** Runs the cascade over a block; in and out may be the same. */
    void process (const Lanes* in, Lanes* out, int numSamples) noexcept;

private:
    struct Section
    {
        Lanes b0, b1, b2, a1, a2, s1, s2;
    };

    void updateCount() noexcept;
    template <int Count> void runSections (const Lanes* in, Lanes* out, int numSamples) noexcept;

    Section sections[maxSections];
    BiquadCascade designs[2];
    int count = 0;
};
}
