/*
 * Builds the fixed filters as biquad cascades with the bilinear transform. K = cot(pi f / rate)
 * replaces s normalised so that the corner sits at 1 rad/s. Each Section's five values match b0,
 * b1, b2, a1, a2 of a section with denominator 1 + a1 z^-1 + a2 z^-2.
 */
#include "FilterDesigns.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    using Section = BiquadCascade::Section;

    // Bilinear transform prewarped at hz; a corner at or above Nyquist designs just below it.
    double prewarp (double hz, double rate) { return 1.0 / std::tan (kPi * std::min (0.4999, hz / rate)); }

    // s / (s + 1) transformed; K = 1, a corner at a quarter of the rate, gives {0.5, -0.5, 0, 0,
    // 0}.
    Section firstOrderHighPass (double K)
    {
        return { K / (K + 1.0), -K / (K + 1.0), 0.0, (1.0 - K) / (K + 1.0), 0.0 };
    }

    Section firstOrderLowPass (double K)
    {
        return { 1.0 / (K + 1.0), 1.0 / (K + 1.0), 0.0, (1.0 - K) / (K + 1.0), 0.0 };
    }

    // s^2 / (s^2 + d s + 1)
    Section secondOrderHighPass (double K, double damping)
    {
        const double c = K * K;
        const double d = c + damping * K + 1.0;
        return { c / d, -2.0 * c / d, c / d, 2.0 * (1.0 - c) / d, (c - damping * K + 1.0) / d };
    }

    // c / (s^2 + 2 sigma s + c), unity at DC; a Butterworth pair has sigma = d / 2 and c = 1
    Section secondOrderLowPass (double K, double sigma, double c)
    {
        const double d = K * K + 2.0 * sigma * K + c;
        return { c / d, 2.0 * c / d, c / d, 2.0 * (c - K * K) / d, (K * K - 2.0 * sigma * K + c) / d };
    }

    BiquadCascade thirdOrderLowPass (double K, double damping)
    {
        BiquadCascade c;
        c.add (firstOrderLowPass (K));
        c.add (secondOrderLowPass (K, damping / 2.0, 1.0));
        return c;
    }

    // Fifth-order Chebyshev type I with 0.5 dB ripple; K prewarps the passband edge.
    BiquadCascade chebyshevLowPass (double K)
    {
        // eps^2 = 10^0.05 - 1 sets the 0.5 dB ripple, and u spreads the poles over the ellipse.
        const double eps = std::sqrt (std::pow (10.0, 0.05) - 1.0);
        const double u = std::asinh (1.0 / eps) / 5.0;
        const double sh = std::sinh (u), ch = std::cosh (u);

        BiquadCascade c;
        c.add ({ sh / (sh + K), sh / (sh + K), 0.0, (sh - K) / (sh + K), 0.0 });
        for (const double theta : { kPi / 10.0, 3.0 * kPi / 10.0 })
        {
            // Pole pair at -sinh(u) sin(theta) plus or minus j cosh(u) cos(theta), given to
            // secondOrderLowPass as its real part and squared radius.
            const double sigma = sh * std::sin (theta), omega = ch * std::cos (theta);
            c.add (secondOrderLowPass (K, sigma, sigma * sigma + omega * omega));
        }
        return c;
    }

    BiquadCascade fifthOrderButterworthLowPass (double K)
    {
        BiquadCascade c;
        c.add (firstOrderLowPass (K));
        c.add (secondOrderLowPass (K, std::sin (kPi / 10.0), 1.0));
        c.add (secondOrderLowPass (K, std::sin (3.0 * kPi / 10.0), 1.0));
        return c;
    }
}

// (s + 1)(s^2 + s + 1) is the third-order Butterworth denominator, made of the first-order stage
// and damping 1.
BiquadCascade designHighPass (double cornerHz, double rate)
{
    BiquadCascade c;
    if (! (cornerHz > 0.0))
        return c;
    const double K = prewarp (cornerHz, rate);
    c.add (firstOrderHighPass (K));
    c.add (secondOrderHighPass (K, 1.0));
    return c;
}

BiquadCascade designLowPass (double cornerHz, double rate)
{
    if (! (cornerHz > 0.0))
        return {};
    // Corners of 27 kHz and up give a plain third-order Butterworth; only exactly 18000 and 12000
    // pick the special shapes.
    if (cornerHz >= 27000.0)
        return thirdOrderLowPass (prewarp (cornerHz, rate), 1.0);
    if (cornerHz == 18000.0)
        return chebyshevLowPass (prewarp (16000.0, rate));
    if (cornerHz == 12000.0)  // 0.5 dB down at 11 kHz
        return fifthOrderButterworthLowPass (prewarp (11000.0 / std::pow (std::pow (10.0, 0.05) - 1.0, 0.1), rate));
    return thirdOrderLowPass (prewarp (cornerHz, rate), 0.687093488502577);  // resonant pair, Q about 1.455
}

BiquadCascade designCornerHighPass (double cornerHz, double rate)
{
    BiquadCascade c;
    if (! (cornerHz > 0.05))
        return c;
    // Damping 2 gives (s + 1)^2, so the section is (s / (s + 1))^2.
    c.add (secondOrderHighPass (prewarp (cornerHz, rate), 2.0));
    return c;
}
}
