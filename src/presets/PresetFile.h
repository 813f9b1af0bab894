#pragma once

#include "PresetRecord.h"

#include <optional>

namespace ostival::presets
{
/** The root element of a ".quarel" file. */
inline constexpr const char* presetRootTag = "QUARELPRESET";

/** The four attributes that carry the name and description rather than a value. */
bool isMetaAttribute (const juce::String& attributeName);

/** The exact bytes of a preset file: declaration, one empty root element, CRLF line ends; nothing when the
    record would make a file larger than a preset file may be (readPresetFile would refuse it). */
std::optional<juce::MemoryBlock> presetFileBytes (const PresetRecord& record);

/** Writes the record atomically: the target is either the old file or the whole new one. False, and
    nothing written, for a record presetFileBytes can't write. */
bool writePresetFile (const juce::File& file, const PresetRecord& record);

/** Reads a preset file; nothing for a missing, unreadable, truncated, garbled or foreign file. */
std::optional<PresetRecord> readPresetFile (const juce::File& file);

/** Reads the bytes of a preset file; fileName (without extension) names a file that carries no name. */
std::optional<PresetRecord> readPresetBytes (const juce::MemoryBlock& bytes, const juce::String& fileName);
}
