#include "MenuLook.h"

#include "Palette.h"

namespace vesk
{
MenuLook::MenuLook()
{
    using namespace palette;
    setColour (juce::PopupMenu::backgroundColourId, warmSlate3.withAlpha (0.9f));
    setColour (juce::PopupMenu::textColourId, warmPaper);
    setColour (juce::PopupMenu::highlightedTextColourId, straw);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, cream.withAlpha ((juce::uint8) 13));
}
}
