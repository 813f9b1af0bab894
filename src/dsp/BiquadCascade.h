#pragma once

#include <complex>

namespace quarel
{
/** Up to three biquads, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) each; count 0 is unity. */
struct BiquadCascade
{
    static constexpr int kMaxSections = 3;

    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    Section sections[kMaxSections];
    int count = 0;

    /** Appends a section; ignored when the cascade is full. */
    void add (const Section& section);

    std::complex<double> response (double hz, double rate) const;
};
}
