// Preset names: whatever a user types or a shared file carries comes out as nothing or as a file name inside the presets folder.
#include "PresetNameCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Names reach the sanitiser as text: typed, or read from a file whose UTF-8 was checked.
    if (! quarel::fuzz::isValidUtf8 (data, size))
        return 0;

    quarel::fuzz::checkSanitisedName (quarel::fuzz::utf8Text (data, size));
    return 0;
}
