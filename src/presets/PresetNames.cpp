#include "PresetNames.h"

namespace ostival::presets
{
namespace
{
    // A line feed in a name would split the lists that hold it. In one pass: a name read from a file may be
    // as long as the file.
    juce::String withoutControlCharacters (const juce::String& text)
    {
        static const auto controls = [] {
            juce::String all;
            for (juce::juce_wchar c = 1; c < 0x20; ++c)
                all += juce::String::charToString (c);
            return all;
        }();
        return text.removeCharacters (controls);
    }

    // Cuts whole characters, so that a name of wide characters still fits the file system.
    juce::String cutToUtf8Bytes (const juce::String& text, int maxBytes)
    {
        auto result = text;
        while ((int) result.getNumBytesAsUTF8() > maxBytes)
            result = result.dropLastCharacters (1);
        return result;
    }

    bool isReservedDeviceName (const juce::String& name)
    {
        static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL",
                                                  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                                  "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
        return reserved.contains (name, true);
    }
}

juce::String sanitisePresetName (const juce::String& name)
{
    auto result = juce::File::createLegalFileName (withoutControlCharacters (name).trim());
    result = cutToUtf8Bytes (result, maxPresetNameBytes).trim();

    while (result.endsWithChar ('.'))
        result = result.dropLastCharacters (1).trimEnd();

    return isReservedDeviceName (result) ? juce::String() : result;
}

bool isSafePresetName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/') && ! name.containsChar (0);
}

juce::StringArray splitTags (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",;", "\"");

    juce::StringArray tags;
    for (const auto& token : tokens)
    {
        // Leading marks and blanks go in one sweep: "#\n#x" gives "x", not "#x", so a tag read back from the
        // file it was written to is the same tag.
        auto tag = token.trimEnd();
        while (tag.isNotEmpty() && (tag[0] == '#' || juce::CharacterFunctions::isWhitespace (tag[0])))
            tag = tag.substring (1);
        tag = tag.toLowerCase();

        if (tag.isNotEmpty() && ! tags.contains (tag))
            tags.add (tag);
    }
    return tags;
}

juce::String presetKey (bool isUser, const juce::String& name)
{
    return (isUser ? "U:" : "F:") + name;
}
}
