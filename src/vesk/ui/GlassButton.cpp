/*
 * Paints the kit's glass key. A key with no lamp, or a primary key, is drawn whole by
 * drawGlassPanel. A switch draws the panel with no label, then draws its lamp and its own label to
 * the lamp's right. Both the lamp and the label fade to 40 % when the key is disabled.
 */
#include "GlassButton.h"

#include "Fonts.h"
#include "GlassStyle.h"
#include "Palette.h"

namespace vesk
{
namespace
{
constexpr float lampDiameter = 7.0f;
constexpr float lampLeft = 9.0f;

// When lit, the lamp is a faint accent halo, the accent disc and a small pale highlight set up and
// to the left. When unlit, it is a dark disc. Both states get a faint rim.
void drawLamp (juce::Graphics& g, juce::Rectangle<float> lamp, bool lit, float opacity)
{
    if (lit)
    {
        g.setColour (accentColour().withMultipliedAlpha (0.35f * opacity));
        g.fillEllipse (lamp.expanded (3.0f));
        g.setColour (accentColour().withMultipliedAlpha (opacity));
        g.fillEllipse (lamp);
        g.setColour (palette::warmPaper.withAlpha (0.7f * opacity));
        g.fillEllipse (lamp.reduced (2.5f).translated (-0.5f, -0.5f));
    }
    else
    {
        g.setColour (shade (0.55f * opacity));
        g.fillEllipse (lamp);
    }
    g.setColour (tint (0.3f * opacity));
    g.drawEllipse (lamp, 1.0f);
}
}

GlassButton::GlassButton (const juce::String& name) : juce::Button (name) {}

juce::Rectangle<float> GlassButton::lampBounds (juce::Rectangle<float> area)
{
    // Example: an area at x 1, y 1 and 30 high gives a 7-point circle at (10, 12.5), centred on y
    // 16.
    return { area.getX() + lampLeft, area.getCentreY() - lampDiameter * 0.5f, lampDiameter, lampDiameter };
}

void GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0));
    // primary outranks lamp, so a primary switch shows no lamp.
    if (! lamp || primary)
        return drawGlassPanel (g, area, getButtonText(), highlighted, down, isEnabled(), primary, active, textSize);

    // A switch says its state twice: the lamp, and a bright label only while it is on.
    drawGlassPanel (g, area, {}, highlighted, down, isEnabled(), false, active, textSize);
    const auto opacity = isEnabled() ? 1.0f : 0.4f;
    const auto lampArea = lampBounds (area);
    drawLamp (g, lampArea, active, opacity);

    const auto ink = active ? palette::warmPaper : palette::warmPaper.withAlpha (0.5f);
    g.setColour (ink.withMultipliedAlpha (opacity));
    // The label drops 1 point when pressed, just as drawGlassPanel drops its own label.
    const auto label = area.withLeft (lampArea.getRight() + 3.0f).withTrimmedRight (5.0f).translated (0.0f, down ? 1.0f : 0.0f);
    g.setFont (uiFont (2, textSize, 0.08f));
    g.drawText (getButtonText(), label, juce::Justification::centred, false);
}
}
