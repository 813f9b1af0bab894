#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The kit's push key: a rounded glass key whose label is its name. The owner sets the two look flags. */
class GlassButton : public juce::Button
{
public:
    explicit GlassButton (const juce::String& name);

    bool primary = false; // filled with the kit's accent colour
    bool active = false;  // lit: the on state of a switch or the selected tab

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
}
