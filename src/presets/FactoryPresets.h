#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ostival::presets
{
/** One stored parameter value, in the parameter's own unit (dB, Hz, percent, choice index). */
struct FactoryValue
{
    const char* paramId;
    float value;
};

struct FactoryPreset
{
    juce::String category;
    juce::String name;
    std::vector<FactoryValue> values;
    juce::String description;
    juce::StringArray tags;
};

struct FactoryTableEntry
{
    FactoryPreset preset;
    bool quickStart = false;
};

struct QuickStartTile
{
    juce::String title;
    juce::String description;
    juce::String presetName;
};

/** Tags are the tag text lower-cased and split at spaces; a repeated word stays repeated. */
FactoryPreset makeFactoryPreset (const juce::String& category, const juce::String& name,
                                 std::vector<FactoryValue> values, const juce::String& description,
                                 const juce::String& tagText);

/** The 60 compiled-in presets in table order. */
const std::vector<FactoryTableEntry>& factoryTable();

/** "Init", then the table's presets category by category: a preset's position is its program index. */
const std::vector<FactoryPreset>& factoryPresets();

const juce::StringArray& factoryCategories();

/** Position in factoryPresets of the exact, case-sensitive name, or -1. */
int factoryIndexOf (const juce::String& name);

/** The preset's values keyed by parameter ID; a later value under the same ID wins. */
juce::NamedValueSet factoryValues (const FactoryPreset& preset);

/** One tile per quick-start row, in table order. */
const std::vector<QuickStartTile>& quickStartTiles();

/** Every distinct tag of the factory presets, Init included, sorted ascending. */
juce::StringArray factoryTags();
}
