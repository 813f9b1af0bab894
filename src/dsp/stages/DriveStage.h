#pragma once

#include "SoftClip.h"

namespace quarel
{
/**
    The tube drive of one lane: a soft clipper biased off centre for even harmonics, normalised
    to unity small-signal gain at the bias point, with a 2 Hz tracker removing the DC the bias
    creates, blended in by the square of the drive amount.
*/
class DriveStage
{
public:
    /** Sets the DC tracker for the stage rate and clears it. */
    void prepare (double stageRate) noexcept;
    void reset() noexcept { dcState = 0.0; }

    /** Drive 0..10 (clamped). */
    void design (double drive) noexcept;
    bool isActive() const noexcept { return active; }

    float processSample (float input) noexcept
    {
        const double x = input;
        const double v = softClip (gain * x + biasPoint);
        const double y = (v - bias) * norm - dcState;
        dcState += y * dcCoef;
        return (float) (x + (y - x) * blend);
    }

    /** The same as processSample with stage a on lane0 and stage b on lane1, both lanes in one instruction stream. */
    static void processPair (DriveStage& a, DriveStage& b, float* lane0, float* lane1, int numSamples) noexcept;

    static constexpr double biasPoint = 0.35;
    static constexpr double bias = 0.3377946801885953; // softClip (biasPoint)

private:
    double blend = 0.0;
    double gain = 0.2;
    double norm = 1.0;
    double dcCoef = 0.0;
    double dcState = 0.0;
    bool active = false;
};
}
