#pragma once

#include "dsp/Biquad.h"
#include "SoftClip.h"

namespace quarel
{
/**
    The output transformer of one lane. Its low-frequency follower saturates only what lies below
    a few tens of hertz and adds that distortion to the full band; then a sub-sonic high-pass, a
    small low-frequency bump and an ultrasonic low-pass shape the result. Clean passes through.
*/
class IronStage
{
public:
    enum Mode { clean = 0, iron = 1, hot = 2 };

    struct Character
    {
        double peakHz, peakDb, peakQ, lowPassHz, followerHz, saturationScale, highPassHz;
    };
    static const Character& character (int mode) noexcept;

    /** Sets the stage rate and clears every state. */
    void prepare (double stageRate) noexcept;
    void reset() noexcept;

    /** Mode 0..2 and drive 0..10; leaving Clean starts the filters from rest. */
    void design (int newMode, double drive) noexcept;

    int getMode() const noexcept { return mode; }
    bool isSaturating() const noexcept { return active; }
    const BiquadCoefs& highPassCoefs() const noexcept { return highPass; }
    const BiquadCoefs& peakCoefs() const noexcept { return peak; }
    const BiquadCoefs& lowPassCoefs() const noexcept { return lowPass; }

    float processSample (float input) noexcept
    {
        double x = input;
        if (active)
        {
            lfState += (x - lfState) * lfCoef;
            const double u = lfState * amount;
            x += (softClip (u) - u) / amount;
        }
        x = highPassState.process (highPass, x);
        x = peakState.process (peak, x);
        return (float) lowPassState.process (lowPass, x);
    }

    /** The same as processSample with stage a on lane0 and stage b on lane1, both lanes in one instruction stream. */
    static void processPair (IronStage& a, IronStage& b, float* lane0, float* lane1, int numSamples) noexcept;

private:
    template <bool Saturating> static void runPair (IronStage& a, IronStage& b, float* lane0, float* lane1, int numSamples) noexcept;

    double rate = 96000.0;
    int mode = clean;
    BiquadCoefs highPass, peak, lowPass;
    BiquadState highPassState, peakState, lowPassState;
    double lfCoef = 0.0;
    double lfState = 0.0;
    double amount = 0.0;
    bool active = false;
};
}
