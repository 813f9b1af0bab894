#pragma once

#include "vesk/online/UpdateChecker.h"
#include "vesk/ui/AboutCard.h"

#include <juce_core/juce_core.h>

/** This product's side of the about card: its names, logos, version and links, the manual and the update state. */
namespace ostival::ui
{
inline constexpr const char* webUrl = "https://veskdsp.example";
inline constexpr const char* manualUrl = "https://veskdsp.example/quarel/manual";
inline constexpr const char* credit = "QUAREL and Vesk DSP are trademarks of Vesk DSP.";

/** The about card's record for this product; the editor adds checkNow. Loads the logos anew each call. */
vesk::AboutInfo aboutInfo();

/** Tells the user something (the editor's message box). */
using Tell = std::function<void (const juce::String& text)>;

/** Shows the local user manual, or the manual's web page when no local manual can be shown; when neither can,
    tell (when set) says so, with where the manual is. Message thread; the outcome comes later. */
void openManual (Tell tell = {});

/** Where a local manual may live, in the order they are tried: the user's data folder (where ./build.sh installs
    it), the documents folder, then the system's documentation folder. */
juce::Array<juce::File> manualBases();

/** base/"Vesk DSP"/"QUAREL"/"QUAREL-User-Manual.pdf". */
juce::File manualFileIn (const juce::File& base);

/** Shows the first manual file among the bases that exists as a file and is shown, else the web page, else tells. */
void openManualFrom (const juce::Array<juce::File>& bases, Tell tell = {});

/** What the user is told when neither the manual nor its web page could be shown; manual: the file that was
    found, or where the manual would be installed (installed false). */
juce::String manualNotShownText (const juce::File& manual, bool installed);

/** The card's update state from the process-wide update checker. */
vesk::AboutUpdate updateStatus();
vesk::AboutUpdate updateStatusOf (const vesk::online::UpdateChecker& checker);
}
