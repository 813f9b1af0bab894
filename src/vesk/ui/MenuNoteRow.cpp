/*
 * A wrapped help row: the text is capitalised and wrapped once, when the row is built. Each line
 * is painted one lineHeight below the one before. The ideal size follows the widest line and the
 * number of lines.
 */
#include "MenuNoteRow.h"

#include "Fonts.h"
#include "MenuItems.h"
#include "TextWrap.h"

#include <cmath>

namespace vesk
{
namespace
{
const juce::Colour noteColour { 0x66cec0aa }; // the disabled row colour
constexpr float textInset = 9.0f;            // as the rows' texts
constexpr int padding = 3;                   // above the first line and below the last: one line is a row high
}

MenuNoteRow::MenuNoteRow (const juce::String& text) : MenuRow (false), lines (wrap (text, wrapWidth))
{
    setName (text);
}

juce::StringArray MenuNoteRow::wrap (const juce::String& text, float width)
{
    return wrapText (capitalsIn (menuFont(), text), menuFont(), width);
}

void MenuNoteRow::paint (juce::Graphics& g)
{
    for (int i = 0; i < lines.size(); ++i)
        drawMenuText (g, lines[i], { textInset, (float) (padding + i * lineHeight), wrapWidth, (float) lineHeight },
                      juce::Justification::centredLeft, noteColour, 11.5f);
}

void MenuNoteRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    const auto font = menuFont();
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));
    idealWidth = (int) std::ceil (juce::jmin (widest, wrapWidth) + 2.0f * textInset);
    // With no lines the row is still one line tall: 1 × 15 + 6 = 21, the height MenuLook gives a
    // plain row.
    idealHeight = juce::jmax (1, lines.size()) * lineHeight + 2 * padding;
}
}
