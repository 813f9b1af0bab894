/*
 * Collects biquad sections and evaluates the cascade's frequency response as the product of each
 * section's transfer function.
 */
#include "BiquadCascade.h"

#include "DspMath.h"

#include <cmath>

namespace quarel
{
void BiquadCascade::add (const Section& section)
{
    if (count < kMaxSections)
        sections[count++] = section;
}

std::complex<double> BiquadCascade::response (double hz, double rate) const
{
    // z1 is z^-1 on the unit circle, e^(-j 2π hz/rate); at hz = rate/4 it is -j.
    const auto z1 = std::polar (1.0, -kTwoPi * hz / rate);
    const auto z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int i = 0; i < count && i < kMaxSections; ++i)
    {
        const auto& s = sections[i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return h;
}
}
