#include "KitTestSupport.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/SymbolText.h"
#include "vesk/ui/TextWrap.h"

#include <gtest/gtest.h>

namespace
{
juce::Image drawn (const juce::String& text, float width, bool ellipsis)
{
    juce::Image image (juce::Image::ARGB, 400, 30, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    vesk::drawKitText (g, text, { 0.0f, 0.0f, width, 30.0f }, vesk::uiFont (1, 16.0f, 0.03f), juce::Justification::centredLeft, ellipsis);
    return image;
}
}

TEST (KitText, EllipsisKeepsTheLongestStartThatFits)
{
    const auto font = vesk::uiFont (1, 16.0f, 0.03f);
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String text (juce::CharPointer_UTF8 ("Warm \xe2\x86\x92 bright \xe2\x98\x85 air on the bus \xe2\x86\x92 done"));
    for (const float width : { 40.0f, 90.0f, 150.0f, 200.0f })
    {
        int keep = text.length();
        while (keep > 0 && vesk::kitTextWidth (font, text.substring (0, keep)) + font.getStringWidthFloat (ellipsis) > width)
            --keep;
        EXPECT_TRUE (sameImage (drawn (text, width, true), drawn (text.substring (0, keep) + ellipsis, 400.0f, false))) << width;
    }

    // A preset description from a file can be this long: it must paint at once, not after minutes.
    const auto huge = juce::String::repeatedString (text + " ", 4000);
    EXPECT_FALSE (sameImage (drawn (huge, 300.0f, true), juce::Image (juce::Image::ARGB, 400, 30, true)));
}

TEST (KitText, AWordTooLongForALineBreaksIntoPiecesThatFit)
{
    const juce::Font font (15.0f);
    const auto name = juce::String::repeatedString ("Reference_Master_Final_", 9).substring (0, 196) + ".wav";
    const struct { juce::String text; float width; juce::String breaksAfter; } table[] = {
        { "\"" + name + "\" could not be read.", 300.0f, "_." },
        { "The manual is the file /home/someone/.local/share/Vesk DSP/QUAREL/QUAREL-User-Manual.pdf", 120.0f, "/-." },
        { juce::String::repeatedString ("x", 150), 200.0f, {} },
        { "Move \"Bass\" to the trash?\nIt stays there.", 120.0f, {} },
    };
    for (const auto& row : table)
    {
        const auto broken = vesk::breakLongWords (row.text, font, row.width);
        EXPECT_EQ (broken.removeCharacters ("\n"), row.text.removeCharacters ("\n")) << "every character kept: " << row.text;
        const auto lines = juce::StringArray::fromLines (broken);
        for (int i = 0; i < lines.size(); ++i)
        {
            for (const auto& word : juce::StringArray::fromTokens (lines[i], " ", {}))
                EXPECT_LE (font.getStringWidthFloat (word), row.width) << word;
            // A piece broken off a long word ends at a joining mark where the word has one.
            const auto brokenHere = i + 1 < lines.size() && ! row.text.contains (lines[i] + "\n");
            if (brokenHere && row.breaksAfter.isNotEmpty())
            {
                EXPECT_TRUE (row.breaksAfter.containsChar (lines[i].getLastCharacter())) << lines[i];
            }
        }
    }
    EXPECT_EQ (vesk::breakLongWords ("Move \"Bass\" to the trash?", font, 120.0f), "Move \"Bass\" to the trash?") << "words that fit stay whole";
}
