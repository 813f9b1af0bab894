#pragma once

#include "MenuRow.h"

namespace vesk
{
/**
    A line of help at the foot of a menu, wrapped at wrapWidth so a long sentence makes the row taller, not
    the menu wider. Drawn in the menu's text style and disabled colour; never highlighted, never chosen.
*/
class MenuNoteRow : public MenuRow
{
public:
    /** The widest the text runs before it wraps; with the row's insets and the menu border the menu stays
        within 320 units. */
    static constexpr float wrapWidth = 282.0f;
    static constexpr int lineHeight = 15;

    explicit MenuNoteRow (const juce::String& text);

    /** The text in capitals broken into lines no wider than width in the menu font; a word longer than
        width keeps a line of its own (drawn with an ellipsis). */
    static juce::StringArray wrap (const juce::String& text, float width);

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const juce::StringArray& getLines() const noexcept { return lines; }

private:
    juce::StringArray lines;
};
}
