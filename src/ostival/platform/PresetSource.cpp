/*
 * Maps preset sources to their saved text and back. Factory is the fallback both ways, so unknown
 * text and any enum value outside user and file both read as factory.
 */
#include "PresetSource.h"

namespace ostival
{
juce::String presetSourceText (PresetSource source)
{
    switch (source)
    {
        case PresetSource::user: return "user";
        case PresetSource::file: return "file";
        case PresetSource::factory: break;
    }
    return "factory";
}

PresetSource presetSourceFromText (const juce::String& text)
{
    if (text == "user")
        return PresetSource::user;
    if (text == "file")
        return PresetSource::file;
    return PresetSource::factory;
}
}
