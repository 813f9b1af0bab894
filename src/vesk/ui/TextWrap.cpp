#include "TextWrap.h"

#include "SymbolText.h"

namespace vesk
{
juce::StringArray wrapText (const juce::String& text, const juce::Font& font, float width, const juce::String& separator)
{
    juce::StringArray words;
    for (auto rest = text;;)
    {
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
        if (line.isNotEmpty() && kitTextWidth (font, candidate) > width)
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
}
