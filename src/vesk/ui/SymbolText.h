#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The face that draws the symbols Barlow lacks (arrows, stars, triangles, the menu bars). */
juce::Font symbolFont (float height);

/** True when the font's typeface has no glyph of its own for c, so it would draw an empty box. */
bool lacksGlyph (const juce::Font& font, juce::juce_wchar c);

/** Draws a symbol glyph in the symbol face, centred in area. */
void drawSymbol (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const char* utf8Glyph, float size);

/** Width of text in font, with every glyph the font lacks measured in the symbol face. */
float kitTextWidth (const juce::Font& font, const juce::String& text);

/**
    drawText for texts that may hold symbols the font lacks ("A → B", "ON ▸"): those characters come from
    the symbol face at the same height. Uses the graphics context's current colour. A text the font covers
    is drawn exactly as Graphics::drawText draws it.
*/
void drawKitText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                  juce::Justification justification, bool useEllipsis);
}
