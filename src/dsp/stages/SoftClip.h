#pragma once

#include "dsp/Lanes.h"

namespace quarel
{
/** The rational soft clipper shared by drive and iron: slope 1 at 0, flat at +-1 beyond +-3. */
inline double softClip (double x) noexcept
{
    if (x > 3.0)
        return 1.0;
    if (x < -3.0)
        return -1.0;
    const double x2 = x * x;
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

/** softClip on both lanes. The curve reaches +-1 exactly at +-3, so clamping first gives the same values without branches. */
inline Lanes softClip (Lanes x) noexcept
{
    x = Lanes::clamp (x, -3.0, 3.0);
    const Lanes x2 = x * x;
    return x * (Lanes::both (27.0) + x2) / (Lanes::both (27.0) + Lanes::both (9.0) * x2);
}
}
