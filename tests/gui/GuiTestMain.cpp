#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "vesk/online/WebAddress.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/Launcher.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace
{
// A host owns the X error handler, as JUCE's own applications do: without a window manager (Xvfb) some
// window-manager atoms do not exist, and Xlib's default handler would end the process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

// Interface tests: HOME is a fresh folder of this process, so settings, presets and logs never touch
// the user's; the test thread is JUCE's message thread.
int main (int argc, char** argv)
{
    // An editor starts the update check: no request of these tests may leave this machine.
    vesk::online::restrictToLoopback();
    // Nor may a test open a browser, a file or a file manager: tests that look record the requests.
    vesk::Launcher::setHandler ([] (const vesk::Launcher::Request&) { return false; });

    ::testing::InitGoogleTest (&argc, argv);

    std::string home = "/tmp/quarel-gui-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);
    XSetErrorHandler (ignoreXError);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        // Editors open without an automatic update check; the tests that check start their own.
        vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
        // Nor with the first start's quick start over them, but in the test of that start.
        vesk::settings::write (vesk::settings::keys::quickStartSeen, true);
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
