/*
 * Precomputes each fit point's analogue frequency, its powers of z^-1 and its weight, so fits
 * reuse them instead of recomputing the trigonometry.
 */
#include "FitGrid.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
// Repeated multiplication by one unit phasor; at a quarter of the rate the powers cycle 1, -j, -1,
// j.
void fillPowersOfZ (double hz, double rate, std::complex<double>* powers, int count)
{
    const auto zInverse = std::polar (1.0, -kTwoPi * hz / rate);
    std::complex<double> p = 1.0;
    for (int k = 0; k < count; ++k)
    {
        powers[k] = p;
        p *= zInverse;
    }
}

void FitGrid::addPoint (double rate, double hz, double pointWeight)
{
    if (count >= kMaxPoints)
        return;
    s[count] = { 0.0, kTwoPi * hz };
    fillPowersOfZ (hz, rate, zPowers[count], kPowers);
    weight[count] = pointWeight;
    ++count;
}

void FitGrid::addLogPoints (double rate, int n, double lo, double hi, double pointWeight)
{
    for (int i = 0; i < n; ++i)
        addPoint (rate, lo * std::pow (hi / lo, i / double (std::max (n - 1, 1))), pointWeight);
}
}
