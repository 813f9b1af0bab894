#pragma once

#include <juce_core/juce_core.h>

namespace ostival::presets
{
/** The longest preset name in UTF-8 bytes: with ".quarel" it fills a 255-byte file name. */
inline constexpr int maxPresetNameBytes = 255 - 7;

/** A name made fit for a file name, or an empty name when no file can carry it. */
juce::String sanitisePresetName (const juce::String& name);

/** False for names that would leave the presets folder or name no file of their own:
    empty, ".", "..", or holding a "/" or a NUL. */
bool isSafePresetName (const juce::String& name);

/** Tags from a text cut at "," and ";": trimmed, without leading "#", lower case, no repeats. */
juce::StringArray splitTags (const juce::String& text);

/** "U:" + name for a user preset, "F:" + name for a factory one. */
juce::String presetKey (bool isUser, const juce::String& name);
}
