/*
 * Clamps stored interface sizes and lowers large scales so the window fits the display.
 */
#include "UiScale.h"

namespace uiScale
{
float fromStoredSize (float requested)
{
    return requested > 0.0f ? juce::jlimit (minimum, maximum, requested) : 1.0f;
}

float fitToDisplay (float scale, std::optional<juce::Rectangle<int>> userArea)
{
    // NaN and any scale up to 1 are returned unchanged.
    if (! (scale > 1.0f))
        return scale;

    const auto area = userArea.value_or (juce::Rectangle<int> (0, 0, 1920, 1040));
    const auto availableWidth = (float) (area.getRight() - area.getX() - 40);
    const auto availableHeight = (float) (area.getBottom() - area.getY() - 120);
    const auto fits = [&] (float s) { return s * (float) designWidth <= availableWidth && s * (float) designHeight <= availableHeight; };

    if (fits (scale))
        return scale;

    float best = 0.75f;
    for (const float step : { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f })
        if (step <= scale + tolerance && fits (step))
            best = step;
    // For example, a scale of 2 on the default area leaves 1880 x 920 free; 1.5 needs 1005 in
    // height, so 1.25 is chosen. The result is never below 1.
    return std::max (best, 1.0f);
}
}
