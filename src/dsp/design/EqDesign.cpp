#include "EqDesign.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
void EqDesign::prepare (double newRate)
{
    *this = EqDesign();
    rate = newRate;

    // Without a usable rate the grids stay empty, so every fit fails and no band is designed.
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    const double r = rate;
    auto& audible = grids[0];
    audible.addLogPoints (r, 8, 10.0, std::min (0.45 * r, 20000.0), 1.0);

    // Lightly weighted points near Nyquist and at the very bottom.
    grids[1] = audible;
    grids[1].addLogPoints (r, 4, std::min (0.3 * r, 24000.0), 0.47 * r, 0.25);
    grids[1].addPoint (r, 1.0, 0.25);
    grids[1].addPoint (r, 3.0, 0.25);

    grids[2].addLogPoints (r, 14, 1.0, 0.45 * r, 1.0);

    // For bells high up, the top of the band weighs as much as the rest.
    grids[3] = audible;
    grids[3].addLogPoints (r, 4, std::min (0.3 * r, 22000.0), 0.45 * r, 1.0);

    for (int i = 0; i < kCheckPoints; ++i)
    {
        std::complex<double> powers[kPowers];
        fillPowersOfZ (std::pow (0.49 * r, i / double (kCheckPoints - 1)), r, powers, kPowers);
        for (int k = 0; k < kPowers; ++k)
        {
            checkRe[i][k] = powers[k].real();
            checkIm[i][k] = powers[k].imag();
        }
    }
}
}
