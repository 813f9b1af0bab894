#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The editor's design size; the window shows it at a scale from 0.75 to 2. */
namespace uiScale
{
constexpr int designWidth = 1100;
constexpr int designHeight = 670;
constexpr float minimum = 0.75f;
constexpr float maximum = 2.0f;
constexpr float tolerance = 0.0001f;

/** The scale of a stored interface size: 1 for none (0, negative or NaN), else within [0.75, 2]. */
float fromStoredSize (float requested);

/**
    Lowers a scale above 1 to the largest of 0.75, 1, 1.25, 1.5 and 2 that fits the display's user
    area less 40 x 120 (1920 x 1040 when no display is known), but never below 1.
*/
float fitToDisplay (float scale, std::optional<juce::Rectangle<int>> userArea);
}
