#pragma once

#include <juce_core/juce_core.h>

namespace ostival::presets
{
/** "Presets" in the settings folder; made by the first save, not here. */
juce::File presetsFolder();

/** The file of the user preset of that name; an empty File for a name that would leave the folder. */
juce::File userPresetFile (const juce::String& name);

/** A ".quarel" file directly in the presets folder. */
bool isInPresetsFolder (const juce::File& file);

/** The ".quarel" files directly in the presets folder, "Preset 2" before "Preset 10", "a" before "B". */
juce::Array<juce::File> listUserPresetFiles();
}
