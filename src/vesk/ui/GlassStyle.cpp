#include "GlassStyle.h"

#include "Palette.h"

namespace vesk
{
namespace
{
juce::Colour& accent()
{
    static juce::Colour colour = palette::gold;
    return colour;
}

float opacity = 0.55f;
}

juce::Colour accentColour() { return accent(); }
void setAccentColour (juce::Colour colour) { accent() = colour; }

float glassOpacity() { return opacity; }

void setGlassOpacity (float value)
{
    // NaN counts as nothing to see.
    opacity = ! (value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
}
}
