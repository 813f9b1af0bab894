#include "GlassButton.h"

#include "GlassStyle.h"

namespace vesk
{
GlassButton::GlassButton (const juce::String& name) : juce::Button (name) {}

void GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0));
    drawGlassPanel (g, area, getButtonText(), highlighted, down, isEnabled(), primary, active, 14.0f);
}
}
