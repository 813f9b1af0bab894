#pragma once

#include "PresetEntry.h"
#include "vesk/ui/PresetBrowserItem.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace ostival::presets
{
/** Every listed preset, read afresh from the table, the settings and the presets folder: the factory
    presets (hidden ones only while they are shown), then the user files, each with a full value set. */
std::vector<PresetEntry> presetEntries (const juce::AudioProcessorValueTreeState& state);

/** The entry's value for a parameter ID, or fallback when the ID is empty or not among its values. */
float entryValue (const PresetEntry& entry, const juce::String& paramId, float fallback);

/** One line of what the preset does, e.g. "LOW +1.0 · PRES -2.5 · AIR +3.5". */
juce::String presetSummary (const PresetEntry& entry);

/** "CLEAN", "IRON" or "HOT" by the entry's iron choice. */
juce::String ironLabel (const PresetEntry& entry);

vesk::PresetBrowserItem makeBrowserItem (const PresetEntry& entry);
std::vector<vesk::PresetBrowserItem> browserItems (const std::vector<PresetEntry>& entries);
}
