#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The face of the symbols drawn on their own (the top bar's keys, the browser's and the meta plate's icons). */
juce::Font symbolFont (float height);

/** True when font draws c as a box: its typeface has no glyph for c (nor, for the kit's faces, any installed font). */
bool lacksGlyph (const juce::Font& font, juce::juce_wchar c);

/** Draws a symbol glyph in the symbol face, centred in area. */
void drawSymbol (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const char* utf8Glyph, float size);
}
