/*
 * Builds an eight-pole Butterworth filter from four second-order sections sharing one corner, and
 * runs each sample through them in turn.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** Eight poles of a Butterworth high-pass or low-pass, as four biquads in direct form I: the measuring filter of the
    tick and lows measures. */
class EightPoleButterworth
{
public:
    enum Kind { highPass, lowPass };

    EightPoleButterworth (double rate, double cornerHz, Kind kind)
    {
        const double w = juce::MathConstants<double>::twoPi * cornerHz / rate;
        for (int k = 0; k < 4; ++k)
        {
            /* Each section's Q comes from one pole-pair angle: k=0 gives 1/(2·cos(π/16)) ≈ 0.51
               and k=3 gives 1/(2·cos(7π/16)) ≈ 2.56, together a maximally flat response. */
            const double q = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi * (2 * k + 1) / 16.0));
            const double alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), a0 = 1.0 + alpha;
            const double sign = kind == highPass ? 1.0 : -1.0;
            auto& s = sections[k];
            /* sign switches the numerator between high-pass, (1+cos w)/2 and −(1+cos w), and
               low-pass, (1−cos w)/2 and 1−cos w. */
            s.b0 = s.b2 = (1.0 + sign * cw) / 2.0 / a0;
            s.b1 = -sign * (1.0 + sign * cw) / a0;
            s.a1 = -2.0 * cw / a0;
            s.a2 = (1.0 - alpha) / a0;
        }
    }

    double process (double x) noexcept
    {
        for (auto& s : sections)
        {
            const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }

private:
    struct Section
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    Section sections[4];
};
