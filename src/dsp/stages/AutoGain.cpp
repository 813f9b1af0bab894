/*
 * Levels the processed output to the dry input's loudness. Both signals pass through the same
 * K-weighting filters, their channel-summed powers are smoothed into mean squares, and the output
 * is scaled by a followed square-root ratio of the two. process meters out before scaling it, so
 * the ratio is always taken against the uncorrected output.
 */
#include "AutoGain.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    // The K-weighting pre-filter of loudness metering: a 38 Hz high-pass ...
    BiquadCoefs kWeightingHighPass (double rate)
    {
        // The clamp keeps the tangent's argument below half pi, so k stays finite and positive
        // even at very low rates; d works out to (k + 1) squared.
        const double k = 1.0 / std::tan (kPi * std::min (0.4999, 38.0 / rate));
        const double d = k * k + 2.0 * k + 1.0;
        BiquadCoefs c;
        c.b0 = k * k / d;
        c.b1 = -2.0 * k * k / d;
        c.b2 = k * k / d;
        c.a1 = 2.0 * (1.0 - k * k) / d;
        c.a2 = (k * k - 2.0 * k + 1.0) / d;
        return c;
    }

    // ... and a +4 dB high shelf at 1681 Hz.
    BiquadCoefs kWeightingShelf (double rate)
    {
        // a is 10 to the 4/40, the amplitude factor of a +4 dB shelf.
        const double a = std::pow (10.0, 0.1);
        const double w = 10562.034501368884 / rate;
        // sin(w) times 0.5 root two is sin(w) / (2Q) with Q = 1 / root two.
        const double alpha = std::sin (w) * 0.5 * std::sqrt (2.0);
        const double s = a + 1.0;
        const double u = (a - 1.0) * std::cos (w);
        const double r = 2.0 * std::sqrt (a) * alpha;
        const double a0 = s - u + r;
        BiquadCoefs c;
        c.b0 = a * (s + u + r) / a0;
        c.b1 = -2.0 * a * ((a - 1.0) + s * std::cos (w)) / a0;
        c.b2 = a * (s + u - r) / a0;
        c.a1 = 2.0 * ((a - 1.0) - s * std::cos (w)) / a0;
        c.a2 = (s - u - r) / a0;
        return c;
    }
}

void AutoGain::prepare (double hostRate) noexcept
{
    kwHighPass = kWeightingHighPass (hostRate);
    kwShelf = kWeightingShelf (hostRate);
    // One-pole coefficients for 1.5 s and 0.4 s time constants; at 48 kHz the first is about
    // 1/72000. engageStep crosses 0 to 1 in 20 ms, which is 960 samples at 48 kHz.
    meanCoef = 1.0 - std::exp (-1.0 / (1.5 * hostRate));
    gainCoef = 1.0 - std::exp (-1.0 / (0.4 * hostRate));
    engageStep = 1.0 / (0.02 * hostRate);
    reset();
}

void AutoGain::reset() noexcept
{
    for (auto& channel : kwStates)
        for (auto& side : channel)
            for (auto& state : side)
                state.reset();
    meanSquareIn = meanSquareOut = 0.0;
    follower = 1.0;
    engage = 0.0;
}

void AutoGain::process (const float* const* dry, float* const* out, int n, int numSamples, const Settings& settings) noexcept
{
    const double target = settings.enabled ? 1.0 : 0.0;
    // Off and fully ramped out: nothing runs, so the meters and filter states hold where they
    // were.
    if (target == 0.0 && engage == 0.0)
        return;

    n = std::min (n, 2);
    if (n <= 0)
        return;

    // Powers are summed over channels, so the silence floor of 1e-6 (-60 dB) per channel grows
    // with n.
    const double silentIn = n * 0.000001;

    for (int i = 0; i < numSamples; ++i)
    {
        double powerIn = 0.0, powerOut = 0.0;
        for (int c = 0; c < n; ++c)
        {
            const double wIn = weigh (kwStates[c][0], dry[c][i]);
            const double wOut = weigh (kwStates[c][1], out[c][i]);
            powerIn += wIn * wIn;
            powerOut += wOut * wOut;
        }
        meanSquareIn += (powerIn - meanSquareIn) * meanCoef;
        meanSquareOut += (powerOut - meanSquareOut) * meanCoef;

        if (meanSquareIn > silentIn && meanSquareOut > 0.000000000001)
        {
            // E.g. mean squares of 0.04 in and 0.01 out give a ratio of 2, which follower then
            // approaches by gainCoef per sample.
            const double ratio = std::clamp (std::sqrt (meanSquareIn / meanSquareOut), minCorrection, maxCorrection);
            follower += (ratio - follower) * gainCoef;
        }

        engage = target > engage ? std::min (target, engage + engageStep) : std::max (target, engage - engageStep);

        // engage 0 leaves unity gain and engage 1 applies the full follower; follower 2 at engage
        // 0.5 gives 1.5.
        const double gain = 1.0 + (follower - 1.0) * engage;
        for (int c = 0; c < n; ++c)
            out[c][i] = (float) (out[c][i] * gain);
    }
}
}
