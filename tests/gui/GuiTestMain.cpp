#include "../OtherThreadsEnd.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "vesk/online/WebAddress.h"
#include "vesk/settings/Settings.h"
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

/**
    Every test starts at home in a fresh folder of its own, so that no test sees the settings, presets,
    favourites, hidden presets or logs an earlier one left, whichever tests run in this process and in
    whatever order. Its settings say what every editor of these tests opens with: no automatic update
    check, and no first start's quick start (the tests of those turn them on themselves).
*/
class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshHomePerTest (juce::File folderOfHomes) : homes (std::move (folderOfHomes)) {}

    void OnTestStart (const ::testing::TestInfo&) override
    {
        // Never a name used before: a folder of the same name would keep the settings object of the last test.
        home = homes.getChildFile ("test-" + juce::String (++testsStarted));
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // The process keeps one settings object: pointing it at this home's settings folder lets go of the last
        // test's. A test's own settings sandbox returns to the default, which is the same folder.
        vesk::settings::setFolderOverride (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                               .getChildFile (vesk::settings::options().folderName));
        vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
        vesk::settings::write (vesk::settings::keys::quickStartSeen, true);
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        home.setReadOnly (false, true);
        home.deleteRecursively();
    }

private:
    const juce::File homes;
    juce::File home;
    int testsStarted = 0;
};
}

// Interface tests: HOME is a fresh folder of each test, so settings, presets and logs never touch the user's nor
// another test's; the test thread is JUCE's message thread.
int main (int argc, char** argv)
{
    // An editor starts the update check: no request of these tests may leave this machine.
    vesk::online::restrictToLoopback();
    // Nor may a test open a browser, a file or a file manager: tests that look record the requests.
    vesk::Launcher::setHandler ([] (const vesk::Launcher::Request&) { return false; });

    ::testing::InitGoogleTest (&argc, argv);

    std::string homes = "/tmp/quarel-gui-XXXXXX";
    if (mkdtemp (homes.data()) == nullptr)
        return 1;
    setenv ("HOME", homes.c_str(), 1);
    XSetErrorHandler (ignoreXError);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest (juce::File (homes)));
        result = RUN_ALL_TESTS();
    }
    juce::File (homes).deleteRecursively();
    testsupport::waitForOtherThreadsToEnd();
    return result;
}
