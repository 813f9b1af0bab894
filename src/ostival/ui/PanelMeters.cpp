/*
 * Converts linear peaks to meter readings over -60 to 0 dB and keeps four readings that jump up to
 * a new peak and fall steadily otherwise.
 */
#include "PanelMeters.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace ostival::ui
{
float PanelMeters::levelOf (float peak) noexcept
{
    const auto db = peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void PanelMeters::update (const std::array<float, 4>& peaks, double dt) noexcept
{
    for (size_t m = 0; m < levels.size(); ++m)
    {
        const auto n = levelOf (peaks[m]);
        auto& level = levels[m];
        // Rises at once; falling, it stops at the new reading.
        level = n > level ? n : std::max (level - fallPerSecond * (float) dt, n);
    }
}
}
