/*
 * Designs and runs the biased soft-clip drive. design sets gain, normalisation and blend from the
 * drive amount, and prepare sets the DC tracker. processPair runs two stages sample by sample on
 * two lanes.
 */
#include "DriveStage.h"

#include "dsp/DspMath.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
void DriveStage::prepare (double stageRate) noexcept
{
    dcCoef = 1.0 - std::exp (-2.0 * kTwoPi / stageRate);
    dcState = 0.0;
}

void DriveStage::design (double drive) noexcept
{
    const double c = std::clamp (drive / 10.0, 0.0, 1.0);
    blend = c * c;
    gain = 3.0 * blend + 0.2;
    // Central difference of softClip around the bias point; norm then makes gain times slope times
    // norm equal 1.
    const double slope = (softClip (0.350001) - softClip (0.349999)) / 0.000002;
    norm = 1.0 / (slope * gain);
    // blend, c squared, exceeds 1e-6 only above drive 0.01.
    active = blend > 0.000001;
}

void DriveStage::processPair (DriveStage& a, DriveStage& b, float* lane0, float* lane1, int numSamples) noexcept
{
    const Lanes gainL (a.gain, b.gain), normL (a.norm, b.norm), dcCoefL (a.dcCoef, b.dcCoef), blendL (a.blend, b.blend);
    const Lanes biasPointL = Lanes::both (biasPoint), biasL = Lanes::both (bias);
    Lanes dc (a.dcState, b.dcState);
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes x (lane0[i], lane1[i]);
        const Lanes v = softClip (gainL * x + biasPointL);
        const Lanes y = (v - biasL) * normL - dc;
        dc += y * dcCoefL;
        const Lanes out = x + (y - x) * blendL;
        lane0[i] = (float) out.get (0);
        lane1[i] = (float) out.get (1);
    }
    // The DC states go back to each stage, so later per-sample calls continue from them.
    a.dcState = dc.get (0);
    b.dcState = dc.get (1);
}
}
