#pragma once

#include "Biquad.h"

#include <complex>

namespace quarel
{
/** Up to three biquads, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) each; count 0 is unity. */
struct BiquadCascade
{
    static constexpr int kMaxSections = 3;

    using Section = BiquadCoefs;

    Section sections[kMaxSections];
    int count = 0;

    /** Appends a section; ignored when the cascade is full. */
    void add (const Section& section);

    std::complex<double> response (double hz, double rate) const;
};
}
