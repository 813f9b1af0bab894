/*
 * Breaks text for drawing at a fixed width. wrapText splits text at a separator and packs whole
 * pieces greedily into lines. breakLongWords puts line breaks inside over-wide runs of non-space
 * characters so that a layout can wrap them.
 */
#include "TextWrap.h"

namespace vesk
{
juce::StringArray wrapText (const juce::String& text, const juce::Font& font, float width, const juce::String& separator)
{
    juce::StringArray words;
    for (auto rest = text;;)
    {
        // An empty separator leaves the text as a single piece.
        const auto at = separator.isEmpty() ? -1 : rest.indexOf (separator);
        words.add (at < 0 ? rest : rest.substring (0, at));
        if (at < 0)
            break;
        rest = rest.substring (at + separator.length());
    }
    words.removeEmptyStrings();

    juce::StringArray lines;
    juce::String line;
    for (const auto& word : words)
    {
        const auto candidate = line.isEmpty() ? word : line + separator + word;
        // The first piece of a line is always taken, even when it is wider than width, so every
        // piece lands on some line.
        if (line.isNotEmpty() && font.getStringWidthFloat (candidate) > width)
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = candidate;
        }
    }
    if (line.isNotEmpty())
        lines.add (line);
    return lines;
}

juce::String breakLongWords (const juce::String& text, const juce::Font& font, float width)
{
    juce::String broken, piece;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            broken << piece << juce::String::charToString (c);
            piece.clear();
        }
        else if (piece.isNotEmpty() && font.getStringWidthFloat (piece + juce::String::charToString (c)) > width)
        {
            // After a joining mark in the piece's second half, where a name breaks most readably.
            const auto mark = piece.lastIndexOfAnyOf ("_-./\\),;");
            // Example: in "my_long-name" (12 characters), the last mark '-' is at index 7, which
            // is at least 6, so the break falls after the dash. A mark in the first half, or no
            // mark (-1), breaks after the whole piece.
            const auto at = mark >= piece.length() / 2 ? mark + 1 : piece.length();
            broken << piece.substring (0, at) << "\n";
            piece = piece.substring (at) + juce::String::charToString (c);
        }
        else
        {
            piece += c;
        }
    }
    return broken + piece;
}
}
