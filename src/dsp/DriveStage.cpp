/*
 * Prepares the drive stage's DC blocker and derives its blend, gain and normalisation from the
 * drive setting.
 */
#include "DriveStage.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
void DriveStage::prepare (double stageRate) noexcept
{
    // One-pole coefficient for a 2 Hz corner, since 2·kTwoPi is 2π·2.
    dcCoef = 1.0 - std::exp (-2.0 * kTwoPi / stageRate);
    dcState = 0.0;
}

void DriveStage::design (double drive) noexcept
{
    // Drive 0..10 maps to blend 0..1, squared: drive 5 gives blend 0.25 and gain 0.95.
    const double c = std::clamp (drive / 10.0, 0.0, 1.0);
    blend = c * c;
    gain = 3.0 * blend + 0.2;
    const double slope = (softClip (0.350001) - softClip (0.349999)) / 0.000002;
    norm = 1.0 / (slope * gain);
    active = blend > 0.000001;
}
}
