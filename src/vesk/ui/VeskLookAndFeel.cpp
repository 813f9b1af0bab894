#include "VeskLookAndFeel.h"

#include "Fonts.h"
#include "Palette.h"

namespace vesk
{
VeskLookAndFeel::VeskLookAndFeel()
{
    using namespace palette;
    setColourScheme ({ slate2, slate3, slate1, slate4, paper, slate4, slate1, gold, paper });

    setColour (juce::Slider::thumbColourId, gold);
    setColour (juce::Slider::trackColourId, gold.withAlpha (0.6f));
    setColour (juce::Slider::rotarySliderFillColourId, gold);
    setColour (juce::ToggleButton::tickColourId, gold);
    setColour (juce::TooltipWindow::backgroundColourId, parchment);
    setColour (juce::TooltipWindow::textColourId, soot);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);

    // JUCE keeps each face it resolved by name; those resolved under another look have no fallback: let them go.
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr VeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return withFallback (LookAndFeel_V4::getTypefaceForFont (font));
}
}
