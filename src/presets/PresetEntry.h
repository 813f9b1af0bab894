#pragma once

#include <juce_core/juce_core.h>

namespace ostival::presets
{
/** One preset as the browser lists it, with every value that loading it would give. */
struct PresetEntry
{
    bool isUser = false;
    int index = 0;            // factory program index, or position among the user files
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;
    int quickStartIndex = -1;
    juce::NamedValueSet values;
};
}
