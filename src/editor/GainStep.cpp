/*
 * Rounds a dB gain to the nearest multiple of the chosen step; 2.3 dB at step 1 becomes 2.5.
 */
#include "GainStep.h"

#include <cmath>

float quantiseGainStep (float gainDb, int gainStep)
{
    static constexpr float steps[] = { 0.0f, 0.5f, 1.0f, 2.0f };
    if (gainStep < 1 || gainStep > 3)
        return gainDb;

    const float s = steps[gainStep];
    return std::round (gainDb / s) * s;
}
