// Settings files: any bytes read as settings, as nothing (empty) or as damaged with a reason, and return.
// What reads as settings writes back as a file that reads as the same values, byte for byte the same again.
#include "FuzzSupport.h"

#include "vesk/settings/SettingsDocument.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using vesk::settings::DiskSettings;
    quarel::fuzz::checkOurXmlReaderAgreesWithJuces (data, size);

    const auto read = vesk::settings::readSettingsBytes (data, size);
    if (read.state == DiskSettings::State::damaged)
        QUAREL_FUZZ_CHECK (read.problem.isNotEmpty());
    if (read.state != DiskSettings::State::read)
        return 0;

    const auto written = vesk::settings::settingsFileBytes (read.values);
    QUAREL_FUZZ_CHECK (written.has_value());
    const auto again = vesk::settings::readSettingsBytes (written->getData(), written->getSize());
    QUAREL_FUZZ_CHECK (again.state == DiskSettings::State::read);
    QUAREL_FUZZ_CHECK (again.values == read.values);
    QUAREL_FUZZ_CHECK (vesk::settings::settingsFileBytes (again.values) == written);
    return 0;
}
