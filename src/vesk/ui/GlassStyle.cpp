/*
 * Holds the kit's shared look settings, the accent colour and the glass opacity, and paints panels
 * and text fields with them. drawGlassPanel hands primary keys to drawAccentPanel. Both painters
 * fade every colour by the same 40 % factor when disabled, and both drop the label 1 point when
 * pressed. accentTextColour and drawAccentPanel pick dark or white text by the same brightness
 * test.
 */
#include "GlassStyle.h"

#include "Fonts.h"
#include "Palette.h"

#include <cmath>

namespace vesk
{
namespace
{
// The accent lives in a function-local static, set to gold on first use; setAccentColour writes
// through the returned reference.
juce::Colour& accent()
{
    static juce::Colour colour = palette::gold;
    return colour;
}

// A plain global read and written with no lock, like the accent.
float opacity = 0.55f;

float brightness (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // The weights add up to 1, so the result runs from 0 for black to 1 for white. Pure green
    // gives about 0.83 and dark text; pure blue gives about 0.26 and white text.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Rectangle<float> rimOf (juce::Rectangle<float> area)
{
    return { area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
             juce::jmax (area.getHeight() - 1.0f, 0.0f) };
}
}

juce::Colour accentColour() { return accent(); }
void setAccentColour (juce::Colour colour) { accent() = colour; }

juce::Colour accentTextColour()
{
    return brightness (accentColour()) > 0.55f ? palette::warmSlate1 : juce::Colours::white;
}

float glassOpacity() { return opacity; }

// Clamps the value: 1.5 becomes 1, and -0.2 becomes 0.
void setGlassOpacity (float value)
{
    // NaN counts as nothing to see.
    opacity = ! (value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
}

juce::Colour tint (float alpha) { return palette::cream.withAlpha (alpha); }
juce::Colour shade (float alpha) { return juce::Colours::black.withAlpha (alpha); }

void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool highlighted,
                     bool down, bool enabled, bool primary, bool active, float textSize)
{
    if (primary)
        return drawAccentPanel (g, area, text, accentColour(), highlighted, down, enabled, textSize);

    const auto f = enabled ? 1.0f : 0.4f;
    // active outranks highlighted. Pressing changes only the label's position, not the fill.
    const auto fillAlpha = active ? 0.16f : (highlighted ? 0.1f : 0.06f);
    g.setColour (tint (fillAlpha * f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (tint ((active ? 0.32f : 0.18f) * f));
    // The rim is inset by half a point, so the 1-point stroke stays inside area.
    g.drawRoundedRectangle (rimOf (area), 6.0f, 1.0f);

    const auto ink = active ? palette::warmPaper : palette::warmPaper.withAlpha ((juce::uint8) 0xe0);
    g.setColour (ink.withMultipliedAlpha (f));
    g.setFont (uiFont (2, textSize, 0.08f));
    g.drawText (text, area.withY (area.getY() + (down ? 1.0f : 0.0f)), juce::Justification::centred, false);
}

void drawAccentPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour accentFill,
                      bool highlighted, bool down, bool enabled, float textSize)
{
    const auto f = enabled ? 1.0f : 0.4f;
    // When highlighted and pressed together, the fill is brightened first, then darkened.
    auto fill = accentFill;
    if (highlighted)
        fill = fill.brighter (0.12f);
    if (down)
        fill = fill.darker (0.15f);
    g.setColour (fill.withMultipliedAlpha (f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (tint (0.18f * f));
    g.drawRoundedRectangle (rimOf (area), 6.0f, 1.0f);

    // The text colour is judged on the unmodified fill, so hover and press never flip it.
    const auto ink = brightness (accentFill) > 0.55f ? palette::warmSlate1 : juce::Colours::white;
    g.setColour (ink.withMultipliedAlpha (f));
    g.setFont (uiFont (2, textSize, 0.08f));
    g.drawText (text, area.withY (area.getY() + (down ? 1.0f : 0.0f)), juce::Justification::centred, false);
}

void drawShadowedPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (palette::warmSlate1.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (palette::cream.withAlpha ((juce::uint8) 0x1a));
    g.drawRoundedRectangle (rimOf (area), 6.0f, 1.0f);
}

void styleTextField (juce::TextEditor& editor, const juce::String& placeholder, bool wideLeft)
{
    editor.setFont (uiFont (1, 15.0f, 0.02f));
    editor.setTextToShowWhenEmpty (placeholder, palette::warmSlate7);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, palette::warmPaper);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, palette::cream.withAlpha ((juce::uint8) 0x33));
    editor.setColour (juce::CaretComponent::caretColourId, palette::warmPaper);
    // The left indent is 32 points when wideLeft is set, else 10; the top indent is 7.
    editor.setIndents (wideLeft ? 32 : 10, 7);
}
}
