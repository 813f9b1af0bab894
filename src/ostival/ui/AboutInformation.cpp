#include "AboutInformation.h"

#include "editor/SkinImages.h"
#include "ostival/BuildNumber.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/ui/Launcher.h"

namespace ostival::ui
{
namespace
{
std::shared_ptr<juce::Drawable> sharedSvg (const char* fileName) { return loadSvg (fileName); }
}

vesk::AboutInfo aboutInfo()
{
    vesk::AboutInfo info;
    info.name = "QUAREL EQ";
    info.tagline = "4-BAND PARALLEL PASSIVE EQ";
    info.monogram = sharedSvg ("monogram-cream.svg");
    info.wordmark = sharedSvg ("wordmark-cream.svg");
    info.makerLogo = sharedSvg ("vesk-horizontal-reversed.svg");
    info.version = QUAREL_VERSION_STRING;
    info.build = buildNumber;
    info.credit = credit;
    info.manualUrl = manualUrl;
    info.webUrl = webUrl;
    info.accent = vesk::accentColour();
    info.openManual = [] { openManual(); };
    info.updateStatus = [] { return updateStatus(); };
    return info;
}

juce::File userDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

juce::Array<juce::File> manualBases()
{
    // The system's documentation folder stands where a program-files folder would.
    return { userDataFolder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), juce::File ("/usr/share/doc") };
}

juce::File manualFileIn (const juce::File& base)
{
    return base.getChildFile ("Vesk DSP").getChildFile ("QUAREL").getChildFile ("QUAREL-User-Manual.pdf");
}

void openManualFrom (const juce::Array<juce::File>& bases)
{
    for (const auto& base : bases)
    {
        if (base == juce::File())
            continue;
        const auto manual = manualFileIn (base);
        if (manual.existsAsFile() && vesk::Launcher::openFile (manual))
            return;
    }
    vesk::Launcher::openWebLink (manualUrl);
}

void openManual() { openManualFrom (manualBases()); }

vesk::AboutUpdate updateStatusOf (const vesk::online::UpdateChecker& checker)
{
    using vesk::online::UpdateState;
    vesk::AboutUpdate update;
    if (checker.hasUpdate())
    {
        update.status = 2;
        update.version = checker.info().latest;
        return update;
    }

    switch (checker.state())
    {
        case UpdateState::upToDate:
        case UpdateState::updateAvailable: update.status = 1; break;
        case UpdateState::failed:          update.status = 3; break;
        case UpdateState::none:            break;
    }
    return update;
}

vesk::AboutUpdate updateStatus() { return updateStatusOf (vesk::online::UpdateChecker::instance()); }
}
