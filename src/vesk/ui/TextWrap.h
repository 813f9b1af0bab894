#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** text broken at separator into lines no wider than width in font, greedily; a piece wider than width keeps a
    line of its own (its drawer cuts it with an ellipsis). Empty pieces are dropped; a line holds its pieces joined
    by separator. */
juce::StringArray wrapText (const juce::String& text, const juce::Font& font, float width, const juce::String& separator = " ");

/** text with a line break put inside every word (a run of non-space characters) wider than width in font, so that
    no piece of it is wider: a long file name then wraps in a text laid out at that width instead of running out. */
juce::String breakLongWords (const juce::String& text, const juce::Font& font, float width);
}
