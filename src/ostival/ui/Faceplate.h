#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The drawn faceplate: a dark plate with side cheeks and two brushed-gold doors, shaded per pixel,
    with its engraved legends, scales, wells, screws and the screen's bezel and grid on top. Rendered
    once per display scale by the panel, which caches the image. Message thread.
*/
namespace ostival::ui
{
/** The hash noise of the door texture, in [-0.5, 0.5]; 32-bit wrap-around arithmetic. */
float faceplateNoise (juce::uint32 a, juce::uint32 b);

/** The shaded plate and doors of the pixel (column i, row j) at a scale, before the vector layer. */
juce::Colour faceplatePixel (int i, int j, float scale);

/** The centres of the doors' screws, four per door, 26 units in from the sides and 21 from top and bottom. */
std::vector<juce::Point<float>> doorScrewCentres();

/** The whole faceplate at round(1100 x scale) by round(630 x scale) pixels, RGB. */
juce::Image renderFaceplate (float scale);

/** The vector layer in panel units onto a context whose transform already holds the scale. */
void paintFaceplate (juce::Graphics& g);
}
