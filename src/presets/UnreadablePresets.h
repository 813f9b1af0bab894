#pragma once

#include <juce_core/juce_core.h>

namespace ostival::presets
{
/** Why a preset file that could not be read was refused, in words the user can act on. */
juce::String refusalReason (const juce::File& file);

/** Logs "Preset file skipped: <path> (<reason>)" the first time a listed preset file turns out unreadable,
    so that a preset that is missing from the list or is stepped over can be traced. A file is known by
    its path, its identity on the disk, its size and its modification time: reading it again logs
    nothing new, while a file that was changed or replaced since is reported again, once. */
void reportSkippedPreset (const juce::File& file);
}
