#pragma once

namespace quarel
{
/**
    The two network groups run side by side in one wide register (four doubles: the boost group's two
    lanes, then the cut group's), the cut group one sample behind the boost group that feeds it. Each lane
    does the arithmetic of the two-lane path in the same order, so the samples are the same; it only runs
    where the processor has the wide registers (checked once at run time).

    Plain doubles in, so that nothing of the two-lane type is compiled for the wide registers.
*/
namespace wide
{
    struct Group
    {
        const double* beta;    // [section][order][lane], sections of the same shape as states
        const double* alpha;
        const double* k;       // [lane]
        const double* kGamma;
        const double* sumB0;
        double* states;        // [slot][order][lane]
        const int* slot;       // slot of each section
        int count;             // sections in use; the rest run on zeros
        double gain;
    };

    static constexpr int maxSections = 8;
    static constexpr int maxOrder = 5;
    static constexpr int slotStride = maxOrder * 2;     // doubles per slot of states or per section of coefficients

    /** Whether the wide path runs on this processor (and is not switched off). */
    bool available() noexcept;
    /** Switches the wide path off or back on, for comparing it with the two-lane path. */
    void allow (bool allowed) noexcept;

    /** Boost then cut over data (numSamples pairs of lanes) in place, both padded to sections x order. */
    void runGroups (const Group& boost, const Group& cut, double* data, int numSamples, int sections, int order) noexcept;
}
}
