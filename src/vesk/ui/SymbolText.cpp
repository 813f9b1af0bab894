/*
 * Supplies the face for standalone symbols, tells whether a font would draw a character as a box,
 * and draws one symbol centred in an area after setting colour and font.
 */
#include "SymbolText.h"

#include "FallbackTypeface.h"

namespace vesk
{
juce::Font symbolFont (float height)
{
    return juce::Font ("DejaVu Sans", height, juce::Font::plain);
}

bool lacksGlyph (const juce::Font& font, juce::juce_wchar c)
{
    auto typeface = font.getTypefacePtr();
    // A font with no typeface, or a control character, counts as drawable.
    if (typeface == nullptr || c < 0x20)
        return false;
    if (auto* fallback = dynamic_cast<FallbackTypeface*> (typeface.get()))
        return fallback->drawsBox (c);
    return FallbackTypeface::drawsNotdef (*typeface, c);
}

void drawSymbol (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const char* utf8Glyph, float size)
{
    g.setColour (colour);
    g.setFont (symbolFont (size));
    g.drawText (juce::String::fromUTF8 (utf8Glyph != nullptr ? utf8Glyph : ""), area, juce::Justification::centred, false);
}
}
