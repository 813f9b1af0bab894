#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ostival
{
/**
    juce::approximatelyEqual for floats with the default tolerances, scaled by the larger magnitude
    (JUCE 7.0.5 scales by the signed larger value, which treats two negative values as never close).
    Values that are not finite compare exactly.
*/
inline bool approximatelyEqualFloats (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float difference = std::abs (a - b);
    return difference <= FLT_MIN || difference <= std::max (std::abs (a), std::abs (b)) * FLT_EPSILON;
}
}
