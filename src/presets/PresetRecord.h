#pragma once

#include <juce_core/juce_core.h>

namespace ostival::presets
{
/** A user preset's description: shown and searched in the browser, never applied to the sound. */
struct PresetMeta
{
    juce::String category { "User" };
    juce::StringArray tags;
    juce::String description;
};

/** What a preset file holds: a name, its description and plain parameter values by parameter ID. */
struct PresetRecord
{
    juce::String name;
    PresetMeta meta;
    juce::NamedValueSet values;
};

/** The result of saving a user preset; the numbers are shown to nobody but kept stable. */
enum class SaveStatus
{
    saved = 0,
    exists = 1,       // a file of that name exists and overwriting was not asked
    noName = 2,       // no usable name
    notWritable = 3,  // the folder or the file can't be written
    diskFull = 4      // the disk, or the user's share of it, had no room for the file
};
}
