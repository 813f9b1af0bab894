/*
 * Small drawing helpers: text placed by an anchor, shadows cast inside or outside a path, and a
 * shadow mask made ahead of time. Soft shadows are blurred by juce::DropShadow. makePathShadowMask
 * renders that same blur once into a single-channel image, and drawShadowMask tints it with a
 * colour, so a shadow drawn again and again skips the costly blur.
 */
#include "KitDrawing.h"


#include <cmath>

namespace vesk
{
juce::String tipText (const juce::String& label, const juce::String& sentence)
{
    return label + juce::String::fromUTF8 (" \xc2\xb7 ") + sentence;
}

void drawTextAt (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor, const juce::Font& font,
                 juce::Colour colour)
{
    // The box is the text's measured width plus 4, so shifting x by that width puts the centre or
    // right edge where asked; for example, width 40 with anchor 1 and x 100 starts the text at 80.
    const auto width = font.getStringWidthFloat (text);
    if (anchor == 1)
        x -= width / 2.0f;
    else if (anchor != 0)
        x -= width;
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (x, y, width + 4.0f, height), juce::Justification::centredLeft, false);
}

void drawInnerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius)
{
    if (path.isEmpty() || g.isClipEmpty())
        return;

    // The frame must reach past the shifted path by more than the offset and the blur, so the
    // blurred ring never fades out inside the clip.
    const auto grow = std::abs (dx) + 2.0f * radius + std::abs (dy) + 4.0f;
    juce::Path frame;
    frame.addRectangle (path.getBounds().expanded (grow));
    frame.addPath (path);
    // Even-odd filling turns the frame into a ring: the rectangle minus the path, that is,
    // everything outside the shape. Moved by (dx, dy), that ring overlaps the shape's edge, and
    // that overlap is the inner shadow.
    frame.setUsingNonZeroWinding (false);
    frame.applyTransform (juce::AffineTransform::translation (dx, dy));

    juce::Graphics::ScopedSaveState state (g);
    // Clipping to the path keeps only the part of the ring's shadow that falls inside the shape.
    // The saved state puts the clip back on return.
    g.reduceClipRegion (path);
    if (radius <= 0.5f)
    {
        g.setColour (colour);
        g.fillPath (frame);
    }
    else
    {
        juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, frame);
    }
}

void drawPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius)
{
    if (path.isEmpty() || g.isClipEmpty())
        return;

    auto moved = path;
    moved.applyTransform (juce::AffineTransform::translation (dx, dy));
    if (radius <= 0.5f)
    {
        g.setColour (colour);
        g.fillPath (moved);
    }
    else
    {
        juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, moved);
    }
}

ShadowMask makePathShadowMask (const juce::Path& path, float dx, float dy, float radius)
{
    jassert (radius > 0.5f);
    auto moved = path;
    moved.applyTransform (juce::AffineTransform::translation (dx, dy));
    // The area juce::DropShadow takes for the path when nothing clips it.
    const auto area = moved.getBounds().getSmallestIntegerContainer().expanded (juce::roundToInt (radius) + 1);
    // Both sizes are at least 1, so an empty or degenerate path still gives a valid image.
    ShadowMask mask { juce::Image (juce::Image::SingleChannel, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true),
                      area.getPosition(), path.getBounds() };
    juce::Graphics g (mask.alpha);
    // Shifting the origin maps the area's top left to pixel (0, 0) of the image, and
    // drawShadowMask puts it back at origin.
    g.setOrigin (-area.getPosition());
    juce::DropShadow (juce::Colours::white, juce::roundToInt (radius), {}).drawForPath (g, moved);
    return mask;
}

void drawShadowMask (juce::Graphics& g, const ShadowMask& mask, juce::Colour colour)
{
    g.setColour (colour);
    // With its last argument true, drawImageAt fills the image's alpha with the current colour.
    // The mask holds only coverage, painted white, and the colour is chosen here.
    g.drawImageAt (mask.alpha, mask.origin.x, mask.origin.y, true);
}
}
