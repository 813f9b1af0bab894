#include "GuiRig.h"
#include "KitTestSupport.h"
#include "ostival/ui/AboutInformation.h"
#include "vesk/ui/AboutCard.h"

#include <gtest/gtest.h>

// The manual that build.sh installs into the user's data folder is what the editor opens, from the main menu and
// from the about card (this process's HOME is a folder of its own; the desktop is a recorder).
TEST (UserManual, MenuAndAboutCardOpenTheInstalledPdf)
{
    const juce::String savedDataHome (std::getenv ("XDG_DATA_HOME"));
    ::unsetenv ("XDG_DATA_HOME");
    const auto installed = ostival::ui::manualFileIn (ostival::ui::userDataFolder());
    ASSERT_TRUE (installed.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    installed.getParentDirectory().createDirectory();
    ASSERT_TRUE (installed.replaceWithText ("%PDF-1.4"));

    GuiRig rig;
    auto& editor = rig.openEditor();
    LaunchRecorder launches;

    auto menu = editor.buildMainMenu();
    bool found = false;
    for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
        if (const auto& row = rows.getItem(); row.text == "User manual" && row.action)
        {
            found = true;
            row.action();
        }
    EXPECT_TRUE (found);

    editor.showAbout();
    ASSERT_NE (editor.getAboutCard(), nullptr);
    editor.getAboutCard()->getManualKey().onClick();

    ASSERT_EQ (launches.requests.size(), 2u);
    for (const auto& request : launches.requests)
    {
        EXPECT_EQ (request.kind, vesk::Launcher::Kind::file);
        EXPECT_EQ (request.target, installed.getFullPathName());
    }

    installed.deleteFile();
    if (savedDataHome.isNotEmpty())
        ::setenv ("XDG_DATA_HOME", savedDataHome.toRawUTF8(), 1);
}
