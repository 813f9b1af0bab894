#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace ostival
{
/** Where the current preset came from: the factory table, a file in the presets folder, a file elsewhere. */
enum class PresetSource : std::int32_t
{
    factory = 0,
    user = 1,
    file = 2
};

/** "user", "file", else "factory". */
juce::String presetSourceText (PresetSource source);
/** user for "user", file for "file", factory for any other text. */
PresetSource presetSourceFromText (const juce::String& text);
}
