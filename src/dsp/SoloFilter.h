#pragma once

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
    /** The mix at sample i of a sub-block of numSamples. */
    double rampAt (int i, int numSamples) const noexcept
    {
        return mixBefore + (mix - mixBefore) * (double) (i + 1) / (double) numSamples;
    }
    bool isIdle() const noexcept { return mix <= 0.0 && target <= 0.0; }
    double getMix() const noexcept { return mix; }
    const Coefs& getCoefs (int lane) const noexcept { return coefs[lane]; }

    /** Clears the integrators (a phase-mode switch invalidates them). */
    void clearStates() noexcept;

    double processSample (int lane, double x, double g) noexcept
    {
        const auto& k = coefs[lane];
        double& ic1 = ic1State[lane];
        double& ic2 = ic2State[lane];
        const double r = x - ic2;
        const double p = k.a1 * ic1 + k.a2 * r;
        const double q = ic2 + k.a2 * ic1 + k.a3 * r;
        ic1 = 2.0 * p - ic1;
        ic2 = 2.0 * q - ic2;
        const double y = k.m0 * x + k.m1 * p + k.m2 * q;
        return x + (y - x) * g;
    }

    /** The audition filter of a band's tuning at a design rate. */
    static Coefs design (int band, const Tuning& tuning, double designRate) noexcept;

private:
    double designRate = 96000.0;
    int soloBand = 0;
    double target = 0.0;
    double mix = 0.0;
    double mixBefore = 0.0;
    Coefs coefs[2];
    double ic1State[2] {};
    double ic2State[2] {};
    Tuning cache[2];
};
}
