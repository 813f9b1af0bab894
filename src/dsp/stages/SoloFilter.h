#pragma once

#include "dsp/Lanes.h"

namespace quarel
{
/**
    Band solo: a state-variable filter per lane tuned to the soloed band (a unity-gain band-pass
    on a bell, a low-pass below a low shelf, a high-pass above a high shelf), faded in and out
    once per sub-block with a per-sample ramp.
*/
class SoloFilter
{
public:
    /** The smoothed state of the soloed band on one lane. */
    struct Tuning
    {
        double freqHz = 1000.0;
        double gainDb = 0.0;
        double bw = 5.0;
        int type = -1; // 0 bell, 1 and 3 low shelf, 2 and 4 high shelf
    };

    struct Coefs
    {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;
    };

    void prepare (double designRate) noexcept;
    void reset() noexcept;

    /** Band 1..4 solos it; 0 fades out while the filter keeps following the last band. */
    void select (int band) noexcept;
    /** The band the filter follows, 1..4, or 0 before any solo. */
    int getBand() const noexcept { return soloBand; }
    /** Retunes a lane (0 or 1) when the band's frequency, bandwidth or type moved. */
    void tune (int lane, const Tuning& tuning) noexcept;

    /** Moves the mix one sub-block step; returns whether the filter runs in this sub-block. */
    bool advance (double mixStep) noexcept;
    /** The mix at a fraction (0..1] of the sub-block. */
    double rampAt (double fraction) const noexcept { return mixBefore + (mix - mixBefore) * fraction; }
    bool isIdle() const noexcept { return mix <= 0.0 && target <= 0.0; }
    double getMix() const noexcept { return mix; }
    Coefs getCoefs (int lane) const noexcept;

    /** Clears the integrators (a phase-mode switch invalidates them). */
    void clearStates() noexcept;

    /** One design-rate sample of both lanes, mixed in by g. */
    Lanes process (Lanes x, double g) noexcept
    {
        const Lanes r = x - ic2;
        const Lanes p = a1 * ic1 + a2 * r;
        const Lanes q = ic2 + a2 * ic1 + a3 * r;
        ic1 = p + p - ic1;
        ic2 = q + q - ic2;
        const Lanes y = m0 * x + m1 * p + m2 * q;
        return x + (y - x) * Lanes::both (g);
    }

    /** The audition filter of a band's tuning at a design rate. */
    static Coefs design (int band, const Tuning& tuning, double designRate) noexcept;

private:
    void load (int lane, const Coefs& c) noexcept;

    double designRate = 96000.0;
    int soloBand = 0;
    double target = 0.0;
    double mix = 0.0;
    double mixBefore = 0.0;
    Lanes a1, a2, a3, m0, m1, m2;
    Lanes ic1, ic2;
    Tuning cache[2];
};
}
