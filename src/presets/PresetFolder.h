#pragma once

#include <juce_core/juce_core.h>

namespace ostival::presets
{
/** "Presets" in the settings folder; made by the first save, not here. */
juce::File presetsFolder();

/** The file of the user preset of that name: name + ".quarel", or the file the list shows for that name when only
    another letter case of the extension exists ("Bass.QUAREL"); an empty File for a name that would leave the folder. */
juce::File userPresetFile (const juce::String& name);

/** A file directly in the presets folder whose extension is ".quarel" in any letter case. */
bool isInPresetsFolder (const juce::File& file);

/** The preset files directly in the presets folder, "Preset 2" before "Preset 10", "a" before "B": every file whose
    extension is ".quarel" in any letter case. Names that differ in letter case are different presets ("Bass" and
    "bass"); of files that differ only in the extension's letter case, one is the preset: "Bass.quarel", else the
    first by code points ("Bass.QUAREL" before "Bass.Quarel"). */
juce::Array<juce::File> listUserPresetFiles();
}
