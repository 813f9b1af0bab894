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

    const auto grow = std::abs (dx) + 2.0f * radius + std::abs (dy) + 4.0f;
    juce::Path frame;
    frame.addRectangle (path.getBounds().expanded (grow));
    frame.addPath (path);
    frame.setUsingNonZeroWinding (false);
    frame.applyTransform (juce::AffineTransform::translation (dx, dy));

    juce::Graphics::ScopedSaveState state (g);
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
}
