#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vesk
{
enum class BlurLine
{
    row,
    column
};

/**
    One box-blur pass over one row or column of image, in place: each byte channel becomes the sum of the
    2 * radius + 1 values around it (edge pixels repeated) divided by divisor, truncated. A non-ARGB image
    is first replaced by an ARGB copy; a null image or an index outside it is left alone. scratch is lent
    by the caller and grown when short.
*/
void boxBlur (juce::Image& image, int index, BlurLine direction, int radius, int divisor, std::vector<int>& scratch);

/** One frosting pass in place: every row, then every column, radius 4 over 9. Non-ARGB images become ARGB. */
void blurImage (juce::Image& image);

/** A new ARGB software image of targetWidth x targetHeight (each at least 1): 2 x 2 averages while they fit, then one resample. */
juce::Image shrinkImage (const juce::Image& image, int targetWidth, int targetHeight);

/** The frosted backdrop of a snapshot: a quarter of each side, three blur passes; null stays null. */
juce::Image blurSnapshot (const juce::Image& snapshot);
}
