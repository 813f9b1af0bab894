#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The kit's push key: a rounded glass key whose label is its name. The owner sets the look flags. */
class GlassButton : public juce::Button
{
public:
    explicit GlassButton (const juce::String& name);

    bool primary = false; // filled with the kit's accent colour
    bool active = false;  // lit: the on state of a switch or the selected tab
    bool lamp = false;    // a switch: a lamp left of the label, lit in the accent while active, dark and with a dim label while not
    float textSize = 14.0f; // the label's point size

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** The lamp's circle in a key of that area. */
    static juce::Rectangle<float> lampBounds (juce::Rectangle<float> area);
};
}
