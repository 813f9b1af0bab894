#pragma once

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
}
