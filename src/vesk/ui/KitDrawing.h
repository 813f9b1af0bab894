#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** A tooltip text: the label, " · " and the sentence. */
juce::String tipText (const juce::String& label, const juce::String& sentence);

/**
    Draws text left-aligned and vertically centred in a box of its own width + 4 at y, height tall: anchor 0
    puts its left edge at x, 1 its centre, any other value its right edge. Symbols the font lacks come from
    the symbol face.
*/
void drawTextAt (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor, const juce::Font& font,
                 juce::Colour colour);

/** A shadow cast inside path, offset by (dx, dy) and softened by radius (0.5 or less: a hard edge). */
void drawInnerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius);

/** A shadow outside path, offset by (dx, dy) and softened by radius (0.5 or less: a hard edge). */
void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius);

/** The shape of drawPathShadow's soft shadow (radius above 0.5), made once for a shadow drawn again and again: the
    blur is the costly part. Drawn with drawShadowMask, it gives the same pixels. */
struct ShadowMask
{
    juce::Image alpha;           // single channel
    juce::Point<int> origin;     // where its top left goes
    juce::Rectangle<float> pathBounds; // the bounds of the path it was made for
};

ShadowMask makePathShadowMask (const juce::Path& path, float dx, float dy, float radius);
void drawShadowMask (juce::Graphics& g, const ShadowMask& mask, juce::Colour colour);
}
