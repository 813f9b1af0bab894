#pragma once

namespace quarel
{
/** Coefficients of a biquad normalised to a0 = 1. */
struct BiquadCoefs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** The two states of a transposed direct form II biquad, kept apart so that one design can feed several states. */
struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    double process (const BiquadCoefs& c, double x) noexcept
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0; }
};
}
