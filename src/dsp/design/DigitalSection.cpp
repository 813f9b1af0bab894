/*
 * Evaluates, compares and checks one fitted rational section. The response overload that takes
 * powers of z^-1 lets callers compute them once and share them across sections; the other fills
 * them for one frequency. Every loop is bounded by both nb or na and the array sizes.
 */
#include "DigitalSection.h"

#include "FitGrid.h"

#include <cmath>

namespace quarel
{
std::complex<double> DigitalSection::response (const std::complex<double>* zPowers) const
{
    std::complex<double> num, den;
    for (int n = 0; n < nb && n < kMaxNumerator; ++n)
        num += b[n] * zPowers[n];
    for (int m = 0; m < na && m < kMaxDenominator; ++m)
        den += a[m] * zPowers[m];
    return num / den;
}

std::complex<double> DigitalSection::response (double hz, double rate) const
{
    std::complex<double> powers[kMaxNumerator];
    fillPowersOfZ (hz, rate, powers, kMaxNumerator);
    return response (powers);
}

bool DigitalSection::sameFilter (const DigitalSection& other) const noexcept
{
    // Two invalid sections compare equal whatever coefficients they still hold; valid ones need
    // exact equality.
    if (valid != other.valid)
        return false;
    if (! valid)
        return true;
    if (boost != other.boost || nb != other.nb || na != other.na)
        return false;
    for (int n = 0; n < nb && n < kMaxNumerator; ++n)
        if (b[n] != other.b[n])
            return false;
    for (int m = 0; m < na && m < kMaxDenominator; ++m)
        if (a[m] != other.a[m])
            return false;
    return true;
}

// na of 1 has no poles and passes. For a = {1, 0, 0.81} the top coefficient 0.81 lies inside,
// step-down leaves p[1] at 0, and both poles, at plus and minus 0.9j, are stable.
bool DigitalSection::hasStablePoles() const
{
    // Step-down recursion: every reflection coefficient of the monic denominator must lie inside (-1, 1).
    if (na < 1 || na > kMaxDenominator || ! (a[0] != 0.0))
        return false;
    double p[kMaxDenominator];
    // Dividing by a[0] makes the denominator monic before the step-down.
    for (int m = 0; m < na; ++m)
        p[m] = a[m] / a[0];
    for (int order = na - 1; order >= 1; --order)
    {
        const double k = p[order];
        if (! (std::abs (k) < 1.0))
            return false;
        double lower[kMaxDenominator];
        for (int i = 1; i < order; ++i)
            lower[i] = (p[i] - k * p[order - i]) / (1.0 - k * k);
        for (int i = 1; i < order; ++i)
            p[i] = lower[i];
    }
    return true;
}
}
