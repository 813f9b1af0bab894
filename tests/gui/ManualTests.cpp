#include "GuiRig.h"
#include "KitTestSupport.h"
#include "ostival/ui/AboutInformation.h"
#include "vesk/text/FileSafety.h"
#include "vesk/ui/AboutCard.h"

#include <gtest/gtest.h>

// The manual that build.sh installs into the user's data folder is what the editor opens, from the main menu and
// from the about card (this process's HOME is a folder of its own; the desktop is a recorder).
TEST (UserManual, MenuAndAboutCardOpenTheInstalledPdf)
{
    const juce::String savedDataHome (std::getenv ("XDG_DATA_HOME"));
    ::unsetenv ("XDG_DATA_HOME");
    const auto installed = ostival::ui::manualFileIn (vesk::text::userDataFolder());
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

// Nothing on this computer shows the PDF or the web page (the desktop refuses both): the user is told where the
// manual is instead of seeing nothing happen.
TEST (UserManual, WhenNothingShowsItTheUserIsToldWhereItIs)
{
    const auto installed = ostival::ui::manualFileIn (vesk::text::userDataFolder());
    installed.getParentDirectory().createDirectory();
    ASSERT_TRUE (installed.replaceWithText ("%PDF-1.4"));
    const juce::ScopeGuard removeManual { [&installed] { installed.deleteFile(); } };

    GuiRig rig;
    auto& editor = rig.openEditor();
    std::vector<vesk::Launcher::Request> asked;
    vesk::Launcher::setHandler ([&asked] (const vesk::Launcher::Request& r)
    {
        asked.push_back (r);
        return false;
    });
    const juce::ScopeGuard refuseAgain { [] { vesk::Launcher::setHandler (LaunchRecorder::refuseAll); } };

    editor.openManual();
    ASSERT_TRUE (GuiRig::pumpUntil ([] { return modalAlert() != nullptr; }));
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0].kind, vesk::Launcher::Kind::file);
    EXPECT_EQ (asked[1].kind, vesk::Launcher::Kind::webLink);
    const auto text = modalAlert()->getDescription();
    EXPECT_TRUE (text.contains (installed.getFullPathName())) << text;
    EXPECT_TRUE (text.contains ("https://veskdsp.example/quarel/manual")) << text;
    auto& alert = static_cast<juce::Component&> (*modalAlert());
    EXPECT_TRUE (GuiRig::saveScreenshot (alert.createComponentSnapshot (alert.getLocalBounds()), "manual-not-shown").existsAsFile());

    const juce::Component::SafePointer<juce::Component> shown (modalAlert());
    alert.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntilDeleted (shown));
}
