#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** JUCE's version-4 look in the kit's dark slate and amber colour scheme. While it is the default look, every font
    JUCE resolves by name draws the letters its face lacks from installed fonts. */
class VeskLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VeskLookAndFeel();

    /** The system face JUCE picks for a font without a typeface of its own (messages, questions, tooltips), with
        the letters it lacks drawn from installed fonts: they carry file names and preset names and descriptions. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};
}
