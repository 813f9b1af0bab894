/*
 * Table-driven tests of the UI scale rules: how a stored size becomes a scale, how a scale is
 * lowered to fit a display area, and what size the processor's platform object keeps when given
 * out-of-range, NaN or infinite input.
 */
#include "ProcessorRig.h"
#include "editor/UiScale.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (UiScale, StoredSizeToScale)
{
    // Zero, negative and NaN all mean no usable size and give the default 1.0; other values are
    // clamped to the range 0.75 to 2.0, so 3 gives 2 and 0.5 gives 0.75.
    const struct { float stored, scale; } table[] = {
        { 0.0f, 1.0f }, { -1.0f, 1.0f }, { NAN, 1.0f }, { 3.0f, 2.0f }, { 0.5f, 0.75f }, { 1.1f, 1.1f }, { 2.0f, 2.0f },
    };
    for (const auto& row : table)
        EXPECT_EQ (uiScale::fromStoredSize (row.stored), row.scale) << row.stored;
}

TEST (UiScale, FitToDisplay)
{
    const juce::Rectangle<int> fullHd (0, 0, 1920, 1040), laptop (0, 0, 1366, 728), big (0, 0, 2560, 1600);
    // The rows show a scale that does not fit being lowered to a smaller one (1.4 to 1.25 on
    // fullHd, 1.9 to 1.5 on a 1920 x 1200 area), while a scale that fits (1.3) is kept.
    const struct { float scale; std::optional<juce::Rectangle<int>> area; float fitted; } table[] = {
        { 2.0f, fullHd, 1.25f }, // 1.5 would need 1005 rows of 920
        { 1.1f, fullHd, 1.1f },
        { 0.8f, laptop, 0.8f }, // below 1 nothing is fitted
        { 1.6f, laptop, 1.0f }, // never below 1, even when 1 does not fit
        { 2.0f, big, 2.0f },
        { 2.0f, std::nullopt, 1.25f }, // no display: 1920 x 1040
        { 1.3f, fullHd, 1.3f }, { 1.4f, fullHd, 1.25f },
        { 1.9f, juce::Rectangle<int> (1920, 0, 1920, 1200), 1.5f }, // a second display's own size counts
    };
    for (const auto& row : table)
        EXPECT_EQ (uiScale::fitToDisplay (row.scale, row.area), row.fitted) << row.scale;
}

TEST (UiScale, PlatformStoresNoneOrAClampedSize)
{
    ProcessorRig rig (48000.0);
    auto& platform = rig.processor.getPlatform();
    EXPECT_EQ (platform.uiSize(), 0.0f) << "never set";
    // The platform keeps 0 for "not set" when given zero, a negative or NaN, and clamps everything
    // else to 0.75 to 2.0, so infinity becomes 2.
    const struct { float in, stored; } table[] = {
        { 0.5f, 0.75f }, { 2.5f, 2.0f }, { 1.3f, 1.3f }, { 0.0f, 0.0f }, { -1.0f, 0.0f }, { NAN, 0.0f }, { INFINITY, 2.0f },
    };
    for (const auto& row : table)
    {
        platform.setUiSize (row.in);
        EXPECT_EQ (platform.uiSize(), row.stored) << row.in;
    }
}
