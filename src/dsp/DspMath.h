/*
 * Shared double-precision π and 2π constants for the DSP code.
 */
#pragma once

namespace quarel
{
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 6.283185307179586476925;
}
