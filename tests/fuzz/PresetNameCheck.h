#pragma once

#include "FuzzSupport.h"

#include "presets/PresetFolder.h"
#include "presets/PresetNames.h"

namespace quarel::fuzz
{
/** What the sanitiser promises of any name: nothing, or a name that makes a file of its own inside the presets folder. */
inline void checkSanitisedName (const juce::String& name)
{
    using namespace ostival::presets;

    const auto sanitised = sanitisePresetName (name);
    if (sanitised.isEmpty())
        return;

    QUAREL_FUZZ_CHECK (isSafePresetName (sanitised));
    QUAREL_FUZZ_CHECK ((int) sanitised.getNumBytesAsUTF8() <= maxPresetNameBytes);
    QUAREL_FUZZ_CHECK (sanitisePresetName (sanitised) == sanitised);
    for (auto c : sanitised)
        QUAREL_FUZZ_CHECK (c >= 0x20);

    const auto file = userPresetFile (sanitised);
    QUAREL_FUZZ_CHECK (file.getParentDirectory() == presetsFolder());
    QUAREL_FUZZ_CHECK (file.getFileName() == sanitised + ".quarel");
    QUAREL_FUZZ_CHECK (isInPresetsFolder (file));
}
}
