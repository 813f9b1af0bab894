/*
 * Rebuilds a channel's curve only when some parameter value or the sample rate differs from the
 * last snapshot. Every call refreshes that snapshot, so one change marks both channels stale at
 * once.
 */
#include "CurveCache.h"

namespace ostival::ui
{
CurveCache::CurveCache (juce::AudioProcessor& p) : processor (p), values ((size_t) p.getParameters().size(), 0.0f) {}

bool CurveCache::stateChanged()
{
    auto changed = processor.getSampleRate() != sampleRate;
    sampleRate = processor.getSampleRate();
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters.getUnchecked (i)->getValue();
        changed = changed || value != values[(size_t) i];
        values[(size_t) i] = value;
    }
    return changed;
}

const juce::Path& CurveCache::curve (int channel, const std::function<juce::Path()>& make)
{
    if (stateChanged())
        made[0] = made[1] = false;

    // Any channel other than 1 shares slot 0.
    const auto c = channel == 1 ? 1 : 0;
    if (! made[c])
    {
        curves[c] = make();
        made[c] = true;
    }
    return curves[c];
}
}
