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

/** Opens the local user manual, or the manual's web page when there is none. Message thread. */
void openManual();

/** Where a local manual may live, in the order they are tried: the user's data folder (where ./build.sh installs
    it), the documents folder, then the system's documentation folder. */
juce::Array<juce::File> manualBases();

/** $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. */
juce::File userDataFolder();

/** base/"Vesk DSP"/"QUAREL"/"QUAREL-User-Manual.pdf". */
juce::File manualFileIn (const juce::File& base);

/** Opens the first manual file among the bases that exists as a file and opens, else the web page. */
void openManualFrom (const juce::Array<juce::File>& bases);

/** The card's update state from the process-wide update checker. */
vesk::AboutUpdate updateStatus();
vesk::AboutUpdate updateStatusOf (const vesk::online::UpdateChecker& checker);
}
