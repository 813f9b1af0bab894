#pragma once

#include <complex>

namespace quarel
{
/** The digital fit of one analogue prototype: H(z) = sum b_n z^-n (n < nb) / sum a_m z^-m (m < na). */
struct DigitalSection
{
    static constexpr int kMaxNumerator = 6;
    static constexpr int kMaxDenominator = 4;

    double b[kMaxNumerator] {};
    double a[kMaxDenominator] { 1.0, 0.0, 0.0, 0.0 };
    int nb = 0;
    int na = 1;
    bool boost = true;    // network group
    bool valid = false;
    double margin = 0.0;  // lowest real part of the response (0 or below)
    int gridIndex = -1;   // candidate grid the fit came from, -1 none

    /** Response given z^0 ... z^-5 at the frequency of interest. */
    std::complex<double> response (const std::complex<double>* zPowers) const;

    std::complex<double> response (double hz, double rate) const;

    /** Whether it filters as other does: both unused, or the same coefficients in the same group. */
    bool sameFilter (const DigitalSection& other) const noexcept;

    /** True when every root of the denominator lies strictly inside the unit circle. */
    bool hasStablePoles() const;
};
}
