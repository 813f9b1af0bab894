#include "KitTestSupport.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/SymbolText.h"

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
