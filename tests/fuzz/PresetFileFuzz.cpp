// Preset files: any bytes give a record or nothing. A record saves as a file that reads back as the same record,
// and its name sanitises to a file inside the presets folder.
#include "PresetNameCheck.h"

#include "presets/PresetFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace ostival::presets;
    quarel::fuzz::checkOurXmlReaderAgreesWithJuces (data, size);

    const auto record = readPresetBytes (juce::MemoryBlock (data, size), "Fuzz");
    if (! record.has_value())
        return 0;

    const auto written = presetFileBytes (*record);
    QUAREL_FUZZ_CHECK (written.has_value());
    const auto again = readPresetBytes (*written, "Other");
    QUAREL_FUZZ_CHECK (again.has_value());
    QUAREL_FUZZ_CHECK (presetFileBytes (*again) == written);

    quarel::fuzz::checkSanitisedName (record->name);
    return 0;
}
