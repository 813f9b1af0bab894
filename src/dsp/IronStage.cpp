/*
 * Designs the filters and drive amount of a colouring stage whose character depends on its mode: a
 * first-order high-pass, a peaking bell, a second-order low-pass, a one-pole follower coefficient
 * and a saturation amount. prepare stores the rate and clears every state, so it must run before
 * design, which reads that rate. A clean mode only marks the stage inactive. Leaving clean clears
 * the states so that filter memory from before is not reused.
 */
#include "IronStage.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    BiquadCoefs firstOrderHighPass (double cornerHz, double rate)
    {
        // Bilinear design with k = cot(pi fc / fs). Capping fc / fs at 0.4999 keeps the tangent's
        // argument below pi/2, so k stays finite and positive. b0 + b1 = 0 gives zero gain at DC.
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
        // a is the square root of the linear gain, so the centre gain is a^2: +6 dB gives a ≈ 1.41
        // and a centre gain of about 2. a1 equals b1 because both are -2 cos(w) / d0.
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
        // The corner is capped at 0.45 of the rate, so 43.2 kHz at 96 kHz. Both the numerator and
        // the denominator sum to 4/d at z = 1, so the DC gain is exactly 1.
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
}

const IronStage::Character& IronStage::character (int mode) noexcept
{
    static const Character characters[2] = {
        { 38.0, 0.3, 0.8, 46000.0, 70.0, 3.0, 3.0 },
        { 32.0, 0.45, 0.8, 36000.0, 60.0, 4.5, 4.5 },
    };
    // Any mode other than hot takes the first row.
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

    lfCoef = 1.0 - std::exp (-kTwoPi * ch.followerHz / rate);
    // Drive 0..10 maps to 0..1 and is squared, so drive 5 gives 0.25 times the scale. Drive 0
    // leaves the filters designed but the stage inactive.
    const double c = std::clamp (drive / 10.0, 0.0, 1.0);
    amount = c * c * ch.saturationScale;
    active = amount > 0.000001;
}
}
