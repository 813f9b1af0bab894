#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The kit's current accent colour (starts as the palette's gold); message thread. */
juce::Colour accentColour();
void setAccentColour (juce::Colour colour);

/** The opacity of the glass overlay's tint (starts at 0.55); the setter keeps it within [0, 1]. */
float glassOpacity();
void setGlassOpacity (float opacity);
}
