#pragma once

#include "FitGrid.h"

#include <complex>

namespace quarel
{
/** A design context at one rate: the candidate fit grids and the frequencies the passivity margin is checked at.
    Prepared once per rate, then only read; each owner keeps its own. */
struct EqDesign
{
    static constexpr int kGrids = 4;
    static constexpr int kCheckPoints = 48;
    static constexpr int kPowers = FitGrid::kPowers;

    double rate = 96000.0;
    FitGrid grids[kGrids];
    double checkRe[kCheckPoints][kPowers] {};  // z^-k at each check frequency, real part
    double checkIm[kCheckPoints][kPowers] {};  // ... and imaginary part

    void prepare (double newRate);

    std::complex<double> checkPower (int point, int k) const { return { checkRe[point][k], checkIm[point][k] }; }
};
}
