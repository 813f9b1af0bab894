#pragma once

#include "PresetRecord.h"

namespace ostival::presets
{
/** Rewrites a user preset with new metadata (tags split again), keeping its name and values. When the
    file can be read but not written, writeFailure (when given) receives why: diskFull or notWritable. */
bool updatePresetMeta (const juce::String& name, const PresetMeta& meta, SaveStatus* writeFailure = nullptr);

/** Why the preset file write that has just failed failed: diskFull when the disk had no room for it, else
    notWritable. Ask straight after the failed write, before anything else touches a file. */
SaveStatus failedWriteStatus();

/** Saves the record as the user preset of its name made legal; savedName receives that name. */
SaveStatus saveUserPresetFile (const PresetRecord& record, bool overwrite, juce::String& savedName);

/** Renames a user preset file and its favourites and recent keys; the new name, or empty on failure.
    Never replaces another preset, also when the names differ only in letter case. */
juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName);

/** Moves a user preset to the trash (or deletes it) and drops its favourites and recent keys. */
bool deleteUserPresetFile (const juce::String& name);
}
