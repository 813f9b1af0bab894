#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The box in which a control's value is typed (Ctrl-click on a knob or "Type a value…"), dressed as the
    kit's own text fields: a dark warm field with a gold rim, paper-white text and a gold selection that
    keeps the text readable. Message thread.
*/
namespace ostival::ui
{
class ValueEditorField : public juce::TextEditor
{
public:
    ValueEditorField();

    /** The field's fill: the top bar's name field. */
    static juce::Colour fillColour();
    /** Gold, as the rim of a focused kit field. */
    static juce::Colour rimColour();
    /** Gold over the fill, light enough to show, dark enough for the text. */
    static juce::Colour selectionColour();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
};
}
