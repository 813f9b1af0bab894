/*
 * Turns an iron mode and a drive value into three filter designs (high-pass, peaking and
 * low-pass), a one-pole follower coefficient and a saturation amount, then runs samples through
 * them. Every design uses the stored rate, so design has to follow prepare whenever the rate
 * changes. processPair runs two stages over two buffers. When both stages saturate, or neither
 * does, runPair copies their coefficients and states into two-lane registers, processes the block
 * and writes the states back. When only one saturates, each stage runs its own scalar loop,
 * because the saturation step differs between them.
 */
#include "IronStage.h"

#include "dsp/DspMath.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    BiquadCoefs firstOrderHighPass (double cornerHz, double rate)
    {
        // This is a bilinear first-order high-pass with k = cot(pi * fc / fs). Clamping the ratio
        // below 0.5 keeps the tangent finite. For example, fc = 3 Hz at 96000 gives k ≈ 10186, b0
        // ≈ 0.9999 and a1 ≈ -0.9998.
        const double k = 1.0 / std::tan (kPi * std::min (0.4999, cornerHz / rate));
        BiquadCoefs c;
        c.b0 = k / (k + 1.0);
        c.b1 = -k / (k + 1.0);
        c.b2 = 0.0;
        c.a1 = (1.0 - k) / (k + 1.0);
        c.a2 = 0.0;
        return c;
    }

    BiquadCoefs peaking (double centreHz, double gainDb, double q, double rate)
    {
        // A = 10^(dB/40) is the amplitude root of the peaking design; 0.3 dB gives A ≈ 1.0174.
        // Both b1 and a1 come out as -2cos(w)/d0, which is why a1 simply copies b1.
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w = kTwoPi * centreHz / rate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double d0 = 1.0 + alpha / a;
        BiquadCoefs c;
        c.b0 = (1.0 + alpha * a) / d0;
        c.b1 = -2.0 * std::cos (w) / d0;
        c.b2 = (1.0 - alpha * a) / d0;
        c.a1 = c.b1;
        c.a2 = (1.0 - alpha / a) / d0;
        return c;
    }

    BiquadCoefs secondOrderLowPass (double cornerHz, double rate)
    {
        // The corner is capped at 0.45 of the rate. A 46000 Hz corner at a 96000 rate is therefore
        // designed at 43200 Hz.
        const double fc = std::min (0.45 * rate, cornerHz);
        const double k = 1.0 / std::tan (kPi * std::min (0.4999, fc / rate));
        const double u = 1.4142 * k; // the design's own rounding of sqrt 2
        const double d = k * k + u + 1.0;
        BiquadCoefs c;
        c.b0 = 1.0 / d;
        c.b1 = 2.0 / d;
        c.b2 = 1.0 / d;
        c.a1 = 2.0 * (1.0 - k * k) / d;
        c.a2 = (k * k - u + 1.0) / d;
        return c;
    }

    /** One transposed direct form II biquad on both lanes, each lane with its own design. */
    struct LaneBiquad
    {
        // Each field holds one coefficient or one transposed-form state for both lanes, lane 0 and
        // lane 1 side by side.
        Lanes b0, b1, b2, a1, a2, s1, s2;

        LaneBiquad (const BiquadCoefs& c0, const BiquadCoefs& c1, const BiquadState& st0, const BiquadState& st1) noexcept
            : b0 (c0.b0, c1.b0), b1 (c0.b1, c1.b1), b2 (c0.b2, c1.b2), a1 (c0.a1, c1.a1), a2 (c0.a2, c1.a2),
              s1 (st0.s1, st1.s1), s2 (st0.s2, st1.s2)
        {
        }

        Lanes process (Lanes x) noexcept
        {
            // s1 and s2 carry the partial sums into the next sample, so each output needs only one
            // product before it is ready.
            const Lanes y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        // Writing the states back lets the scalar path and the next block continue from exactly
        // where this block ended.
        void store (BiquadState& st0, BiquadState& st1) const noexcept
        {
            st0 = { s1.get (0), s2.get (0) };
            st1 = { s1.get (1), s2.get (1) };
        }
    };
}

const IronStage::Character& IronStage::character (int mode) noexcept
{
    // Row order follows the Character fields: peakHz, peakDb, peakQ, lowPassHz, followerHz,
    // saturationScale, highPassHz. Every mode other than hot, clean included, reads row 0.
    static const Character characters[2] = {
        { 38.0, 0.3, 0.8, 46000.0, 70.0, 3.0, 3.0 },
        { 32.0, 0.45, 0.8, 36000.0, 60.0, 4.5, 4.5 },
    };
    return characters[mode == hot ? 1 : 0];
}

void IronStage::prepare (double stageRate) noexcept
{
    rate = stageRate;
    reset();
}

void IronStage::reset() noexcept
{
    highPassState.reset();
    peakState.reset();
    lowPassState.reset();
    lfState = 0.0;
}

void IronStage::design (int newMode, double drive) noexcept
{
    // Filter and follower states left over from before clean are dropped, so the new character
    // starts from rest.
    if (mode == clean && newMode != clean)
        reset();
    mode = newMode;
    if (mode == clean)
    {
        active = false;
        return;
    }

    const auto& ch = character (mode);
    highPass = firstOrderHighPass (ch.highPassHz, rate);
    peak = peaking (ch.peakHz, ch.peakDb, ch.peakQ, rate);
    lowPass = secondOrderLowPass (ch.lowPassHz, rate);

    // This is a one-pole smoothing coefficient: 70 Hz at 96000 gives 2*pi*70/96000 ≈ 0.00458, and
    // a coefficient of about 0.00457.
    lfCoef = 1.0 - std::exp (-kTwoPi * ch.followerHz / rate);
    // Drive acts as a square: drive 5 gives c = 0.5 and an amount of 0.25 * 3 = 0.75. An amount at
    // or below 1e-6 switches saturation off, so the later division by amount never meets zero.
    const double c = std::clamp (drive / 10.0, 0.0, 1.0);
    amount = c * c * ch.saturationScale;
    active = amount > 0.000001;
}

void IronStage::processPair (IronStage& a, IronStage& b, float* lane0, float* lane1, int numSamples) noexcept
{
    // A pair where only one stage saturates cannot share one branch-free loop, so each lane is run
    // separately.
    if (a.active != b.active)
    {
        for (int i = 0; i < numSamples; ++i)
            lane0[i] = a.processSample (lane0[i]);
        for (int i = 0; i < numSamples; ++i)
            lane1[i] = b.processSample (lane1[i]);
    }
    else if (a.active)
    {
        runPair<true> (a, b, lane0, lane1, numSamples);
    }
    else
    {
        runPair<false> (a, b, lane0, lane1, numSamples);
    }
}

template <bool Saturating>
void IronStage::runPair (IronStage& a, IronStage& b, float* lane0, float* lane1, int numSamples) noexcept
{
    LaneBiquad highPass (a.highPass, b.highPass, a.highPassState, b.highPassState);
    LaneBiquad peak (a.peak, b.peak, a.peakState, b.peakState);
    LaneBiquad lowPass (a.lowPass, b.lowPass, a.lowPassState, b.lowPassState);
    const Lanes lfCoef (a.lfCoef, b.lfCoef), amount (a.amount, b.amount);
    Lanes lf (a.lfState, b.lfState);

    for (int i = 0; i < numSamples; ++i)
    {
        Lanes x (lane0[i], lane1[i]);
        if constexpr (Saturating)
        {
            // The follower keeps only the low band. Adding (softClip(u) - u) / amount puts back
            // just that band's distortion, at the input's own scale; a small u leaves x almost
            // unchanged, since the clipper's slope is 1 at 0.
            lf += (x - lf) * lfCoef;
            const Lanes u = lf * amount;
            x += (softClip (u) - u) / amount;
        }
        // The order high-pass, then peak, then low-pass matches processSample, so both paths give
        // the same result.
        const Lanes y = lowPass.process (peak.process (highPass.process (x)));
        lane0[i] = (float) y.get (0);
        lane1[i] = (float) y.get (1);
    }

    highPass.store (a.highPassState, b.highPassState);
    peak.store (a.peakState, b.peakState);
    lowPass.store (a.lowPassState, b.lowPassState);
    a.lfState = lf.get (0);
    b.lfState = lf.get (1);
}
}
