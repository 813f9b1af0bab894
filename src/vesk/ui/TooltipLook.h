#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The tooltip window's look: dark text on parchment, no outline. */
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook();
};
}
