/*
 * Colours the tooltip window: parchment background, soot text and a fully transparent outline.
 */
#include "TooltipLook.h"

#include "Palette.h"

namespace vesk
{
TooltipLook::TooltipLook()
{
    setColour (juce::TooltipWindow::backgroundColourId, palette::parchment);
    setColour (juce::TooltipWindow::textColourId, palette::soot);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}
}
