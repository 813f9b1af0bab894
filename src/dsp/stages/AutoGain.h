#pragma once

#include "dsp/Biquad.h"

#include <array>

namespace quarel
{
/**
    Levels the output to the loudness of the input: K-weighted mean squares of both over 1.5 s,
    a slow follower of their ratio (clamped to x0.25..x4) and a 20 ms engage ramp. The follower
    holds while either side is practically silent.
*/
class AutoGain
{
public:
    struct Settings
    {
        bool enabled = false; // auto gain on and delta off
    };

    static constexpr double minCorrection = 0.25;
    static constexpr double maxCorrection = 4.0;

    void prepare (double hostRate) noexcept;
    void reset() noexcept;

    /** Meters dry (the undelayed input) against out and corrects out, channels 0..n-1 (at most 2). */
    void process (const float* const* dry, float* const* out, int n, int numSamples, const Settings& settings) noexcept;

    double getGain() const noexcept { return follower; }
    double getEngage() const noexcept { return engage; }

    const BiquadCoefs& highPassCoefs() const noexcept { return kwHighPass; }
    const BiquadCoefs& shelfCoefs() const noexcept { return kwShelf; }

private:
    double weigh (BiquadState (&states)[2], double x) const noexcept
    {
        return states[1].process (kwShelf, states[0].process (kwHighPass, x));
    }

    BiquadCoefs kwHighPass, kwShelf;
    // [channel][input 0 / output 1][high-pass 0 / shelf 1]
    BiquadState kwStates[2][2][2];
    double meanSquareIn = 0.0;
    double meanSquareOut = 0.0;
    double meanCoef = 0.0;
    double follower = 1.0;
    double gainCoef = 0.0;
    double engage = 0.0;
    double engageStep = 0.0;
};
}
