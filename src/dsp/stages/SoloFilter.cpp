#include "SoloFilter.h"

#include "dsp/design/BandModel.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
void SoloFilter::prepare (double rate) noexcept
{
    designRate = rate;
    reset();
}

void SoloFilter::reset() noexcept
{
    soloBand = 0;
    target = mix = mixBefore = 0.0;
    for (int lane = 0; lane < 2; ++lane)
    {
        load (lane, Coefs {});
        cache[lane] = Tuning {};
    }
    clearStates();
}

void SoloFilter::clearStates() noexcept
{
    ic1 = ic2 = Lanes();
}

void SoloFilter::load (int lane, const Coefs& c) noexcept
{
    a1.set (lane, c.a1);
    a2.set (lane, c.a2);
    a3.set (lane, c.a3);
    m0.set (lane, c.m0);
    m1.set (lane, c.m1);
    m2.set (lane, c.m2);
}

SoloFilter::Coefs SoloFilter::getCoefs (int lane) const noexcept
{
    return { a1.get (lane), a2.get (lane), a3.get (lane), m0.get (lane), m1.get (lane), m2.get (lane) };
}

void SoloFilter::select (int band) noexcept
{
    if (band < 1)
    {
        target = 0.0;
        return;
    }
    target = 1.0;
    soloBand = std::min (band, 4);
}

void SoloFilter::tune (int lane, const Tuning& tuning) noexcept
{
    if (soloBand == 0)
        return;
    auto& last = cache[lane];
    if (tuning.freqHz == last.freqHz && tuning.bw == last.bw && tuning.type == last.type)
        return;
    last = tuning;
    load (lane, design (soloBand, tuning, designRate));
}

SoloFilter::Coefs SoloFilter::design (int band, const Tuning& tuning, double rate) noexcept
{
    // Tuned where the analogue model puts the band, not where its knob points.
    double f = warpLowFrequency (band - 1, tuning.freqHz);

    Coefs c;
    double g = 0.0, k = 0.0;
    if (tuning.type == bellBand)
    {
        k = 1.0 / (0.25 * tuning.bw + 0.7);
        g = std::tan (kPi * std::min (0.49, f / rate));
        c.m0 = 0.0;
        c.m1 = k;
        c.m2 = 0.0;
    }
    else
    {
        const bool lowShelf = isLowShelf (tuning.type);
        f = lowShelf ? std::min (0.4 * rate, 1.4 * f) : std::min (0.4 * rate, f / 1.4);
        g = std::tan (kPi * std::min (0.49, f / rate));
        k = 1.4142;
        c.m0 = lowShelf ? 0.0 : 1.0;
        c.m1 = lowShelf ? 0.0 : -1.4142;
        c.m2 = lowShelf ? 1.0 : -1.0;
    }
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

bool SoloFilter::advance (double mixStep) noexcept
{
    mixBefore = mix;
    mix = target > mix ? std::min (target, mix + mixStep) : std::max (target, mix - mixStep);
    if (mixBefore <= 0.0 && mix <= 0.0)
    {
        clearStates();
        return false;
    }
    return true;
}
}
