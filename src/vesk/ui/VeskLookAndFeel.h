#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** JUCE's version-4 look in the kit's dark slate and amber colour scheme. */
class VeskLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeskLookAndFeel();
};
}
