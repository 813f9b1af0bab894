/*
 * Fills the about card's record and carries out its two actions: opening the user manual and
 * reporting the update state. Opening the manual collects the manual files present under each base
 * and tries them one at a time through asynchronous callbacks, each failure starting the next try.
 * After the files it falls back to the web page, and finally to a message.
 */
#include "AboutInformation.h"

#include "editor/SkinImages.h"
#include "ostival/BuildNumber.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/text/FileSafety.h"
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
    // The card's actions call openManual without a tell, and read the update state anew on each
    // call.
    info.openManual = [] { openManual(); };
    info.updateStatus = [] { return updateStatus(); };
    return info;
}

juce::Array<juce::File> manualBases()
{
    // The system's documentation folder stands where a program-files folder would.
    return { vesk::text::userDataFolder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), juce::File ("/usr/share/doc") };
}

juce::File manualFileIn (const juce::File& base)
{
    return base.getChildFile ("Vesk DSP").getChildFile ("QUAREL").getChildFile ("QUAREL-User-Manual.pdf");
}

namespace
{
void showWebManual (const juce::File& manual, bool installed, Tell tell)
{
    vesk::Launcher::showWebLink (manualUrl, [manual, installed, tell] (bool shown)
    {
        // Nothing is said when the page opens or when no tell was given.
        if (! shown && tell)
            tell (manualNotShownText (manual, installed));
    });
}

// Each installed manual in turn until one is shown; a machine without a PDF viewer gets the web page.
void showManualFile (const juce::Array<juce::File>& manuals, int index, const juce::File& whereInstalled, Tell tell)
{
    if (index >= manuals.size())
    {
        const bool installed = ! manuals.isEmpty();
        // With no manual found, the message names where the first usable base would hold one.
        showWebManual (installed ? manuals.getFirst() : whereInstalled, installed, std::move (tell));
        return;
    }
    vesk::Launcher::showFile (manuals[index], "application/pdf", [manuals, index, whereInstalled, tell] (bool shown)
    {
        // The next file is tried only from inside this callback, so attempts run one after another
        // and a shown file ends the chain.
        if (! shown)
            showManualFile (manuals, index + 1, whereInstalled, tell);
    });
}
}

juce::String manualNotShownText (const juce::File& manual, bool installed)
{
    const juce::String web (manualUrl);
    if (installed)
        return "The user manual could not be opened: nothing on this computer showed the PDF or the manual's web page.\n"
               "The manual is the file " + manual.getFullPathName() + "\nand the page " + web;
    return "The user manual is not installed (" + manual.getFullPathName() + ") and its web page could not be opened.\n"
           "The manual is the page " + web;
}

void openManualFrom (const juce::Array<juce::File>& bases, Tell tell)
{
    juce::Array<juce::File> manuals;
    juce::File whereInstalled;
    for (const auto& base : bases)
    {
        // Default files are skipped: they neither become the install path nor are tested for a
        // manual.
        if (base == juce::File())
            continue;
        const auto manual = manualFileIn (base);
        // whereInstalled keeps the path under the first usable base, whether or not a file exists
        // there.
        if (whereInstalled == juce::File())
            whereInstalled = manual;
        if (manual.existsAsFile())
            manuals.add (manual);
    }
    showManualFile (manuals, 0, whereInstalled, std::move (tell));
}

void openManual (Tell tell) { openManualFrom (manualBases(), std::move (tell)); }

vesk::AboutUpdate updateStatusOf (const vesk::online::UpdateChecker& checker)
{
    using vesk::online::UpdateState;
    vesk::AboutUpdate update;
    // An available update outranks the checker's state and carries the latest version.
    if (checker.hasUpdate())
    {
        update.status = 2;
        update.version = checker.info().latest;
        return update;
    }

    switch (checker.state())
    {
        case UpdateState::upToDate:
        // updateAvailable without hasUpdate gets the same status as upToDate, and none leaves the
        // status at its default.
        case UpdateState::updateAvailable: update.status = 1; break;
        case UpdateState::failed:          update.status = 3; break;
        case UpdateState::none:            break;
    }
    return update;
}

vesk::AboutUpdate updateStatus() { return updateStatusOf (vesk::online::UpdateChecker::instance()); }
}
