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
    for (auto& v : voices)
        v.restart (0);
    playingIndex = 0;
}

void SoloFilter::clearStates() noexcept
{
    for (auto& v : voices)
        v.ic1 = v.ic2 = Lanes();
}

void SoloFilter::State::restart (int newBand) noexcept
{
    band = newBand;
    target = mix = mixBefore = 0.0;
    running = false;
    for (int lane = 0; lane < 2; ++lane)
    {
        load (lane, Coefs {});
        cache[lane] = Tuning {};
    }
    ic1 = ic2 = Lanes();
}

void SoloFilter::State::load (int lane, const Coefs& c) noexcept
{
    a1.set (lane, c.a1);
    a2.set (lane, c.a2);
    a3.set (lane, c.a3);
    m0.set (lane, c.m0);
    m1.set (lane, c.m1);
    m2.set (lane, c.m2);
}

SoloFilter::Coefs SoloFilter::State::getCoefs (int lane) const noexcept
{
    return { a1.get (lane), a2.get (lane), a3.get (lane), m0.get (lane), m1.get (lane), m2.get (lane) };
}

void SoloFilter::select (int band) noexcept
{
    auto& current = voiceAt (playing);
    if (band < 1)
    {
        current.target = 0.0;
        return;
    }
    band = std::min (band, 4);
    // Silent, the filter may take the new band at once; its states start from rest.
    if (band == current.band || current.mix <= 0.0)
    {
        if (band != current.band)
            current.restart (band);
        current.target = 1.0;
        return;
    }
    auto& spare = voiceAt (leaving);
    if (spare.mix > 0.0)
        return; // a crossfade runs: the new band follows once it has ended

    current.target = 0.0;
    playingIndex = 1 - playingIndex;
    spare.restart (band);
    spare.target = 1.0;
}

void SoloFilter::tune (int voice, int lane, const Tuning& tuning) noexcept
{
    auto& v = voiceAt (voice);
    if (v.band == 0)
        return;
    auto& last = v.cache[lane];
    if (tuning.freqHz == last.freqHz && tuning.bw == last.bw && tuning.type == last.type)
        return;
    last = tuning;
    v.load (lane, design (v.band, tuning, designRate));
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

void SoloFilter::State::advance (double mixStep) noexcept
{
    mixBefore = mix;
    mix = target > mix ? std::min (target, mix + mixStep) : std::max (target, mix - mixStep);
    running = mixBefore > 0.0 || mix > 0.0;
    if (! running)
        ic1 = ic2 = Lanes();
}

bool SoloFilter::advance (double mixStep) noexcept
{
    for (auto& v : voices)
        v.advance (mixStep);
    return voices[0].running || voices[1].running;
}
}
