#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/**
    The top bar's light: two soft bands towards the right and a ramp from darker at the left to lighter at
    the right, strongest at the top, over the first rows pixel rows of image. Alpha stays; fully transparent
    pixels are left alone.
*/
void applyBarGlow (juce::Image& image, int rows);
}
