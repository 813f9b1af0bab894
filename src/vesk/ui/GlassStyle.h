#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The kit's current accent colour (starts as the palette's gold); message thread. */
juce::Colour accentColour();
void setAccentColour (juce::Colour colour);

/** Text on the accent: the dark warm slate on a bright accent, else white. */
juce::Colour accentTextColour();

/** The opacity of the glass overlay's tint (starts at 0.55); the setter keeps it within [0, 1]. */
float glassOpacity();
void setGlassOpacity (float opacity);

/** The glass light (cream) and shade (black) at an opacity. */
juce::Colour tint (float opacity);
juce::Colour shade (float opacity);

/**
    A glass key in area: translucent cream on the dark ground, or filled with the accent when primary;
    lit (stronger fill and rim, opaque label) when active; everything at 40 % when disabled.
*/
void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool highlighted,
                     bool down, bool enabled, bool primary, bool active, float textSize);

/** A key filled with accentFill: dark text on a bright fill, else white; everything at 40 % when disabled. */
void drawAccentPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour accentFill,
                      bool highlighted, bool down, bool enabled, float textSize);

/** A recessed panel: dark fill, faint light rim. */
void drawShadowedPanel (juce::Graphics& g, juce::Rectangle<float> area);

/** The kit's text field: transparent ground, warm text, placeholder when empty; wideLeft leaves room for an icon. */
void styleTextField (juce::TextEditor& editor, const juce::String& placeholder, bool wideLeft);
}
