// Menus as the user sees them: the editor's real popups in real windows, read from their pixels.

#include "GuiRig.h"
#include "KitTestSupport.h"
#include "../unit/SettingsSandbox.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/PresetBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
/** The chosen widest control menu, in the editor's units: its help line wraps instead of widening it. */
constexpr int controlMenuMaxWidth = 320;

/** A settings folder of the test's own; the editor opens without an update check or the quick start. */
struct QuietSettings : SettingsSandbox
{
    QuietSettings()
    {
        vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
        vesk::settings::write (vesk::settings::keys::quickStartSeen, true);
    }
};

/** The popup menu window JUCE has open, or null. */
juce::Component* openMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

juce::Component* waitForMenu()
{
    GuiRig::pumpUntil ([] { return openMenu() != nullptr; });
    GuiRig::pump (100); // its rows are laid out as the window settles
    return openMenu();
}

void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    GuiRig::pumpUntil ([] { return openMenu() == nullptr; });
}

/**
    Where each row's text starts in the menu window's picture: per row (every child taller than a separator),
    the leftmost column left of the middle that holds a pixel clearly lighter than the frosted panel. The first
    columns are skipped: the panel's rim and a ticked row's amber bar live there.
*/
std::vector<int> textStarts (const juce::Image& image, juce::Component& window)
{
    std::vector<int> starts;
    for (auto* row : window.getChildren())
    {
        if (row->getHeight() <= 9)
            continue;
        int first = -1;
        for (int x = 4; x < image.getWidth() / 2 && first < 0; ++x)
            for (int y = row->getY() + 1; y < row->getBottom() - 1 && first < 0; ++y)
                if (image.getPixelAt (x, y).getRed() >= 90)
                    first = x;
        starts.push_back (first);
    }
    return starts;
}

/** Checks one open menu: its rows and headers start their texts within 2 pixels of one another. */
void expectAligned (juce::Component& window, const juce::String& name)
{
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    GuiRig::saveScreenshot (image, name);
    const auto starts = textStarts (image, window);
    ASSERT_GE (starts.size(), 3u) << name;
    const auto [lowest, highest] = std::minmax_element (starts.begin(), starts.end());
    EXPECT_GT (*lowest, 4) << name << ": every row has text";
    EXPECT_LE (*highest - *lowest, 2) << name << ": rows and headers start at one inset";
}
}

TEST (MenuLayout, EveryRowAndHeaderStartsAtOneInsetAndMenusKeepTheirBounds)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        QuietSettings settings;
        GuiRig rig (scale);
        auto& editor = rig.openEditor();
        ASSERT_TRUE (GuiRig::bringToFront (rig.window()));
        const auto percent = juce::String (juce::roundToInt (scale * 100.0f));
        const auto room = editor.getScreenBounds();

        editor.showMainMenu();
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr);
        expectAligned (*menu, "menu-main-" + percent);
        const auto bounds = menu->getScreenBounds();
        EXPECT_TRUE (room.contains (bounds)) << "the main menu at " << percent << " %: " << bounds.toString()
                                             << " in the editor " << room.toString();
        closeMenus();

        for (const auto* id : { "iron", "autoGain", "phase", "a2Gain" })
        {
            editor.showControlMenu (id);
            menu = waitForMenu();
            ASSERT_NE (menu, nullptr) << id;
            expectAligned (*menu, "menu-control-" + juce::String (id) + "-" + percent);
            EXPECT_LE (menu->getScreenBounds().getWidth(), juce::roundToInt ((float) controlMenuMaxWidth * scale)) << id;
            closeMenus();
        }

        // A user preset, so the row menu has every section.
        ASSERT_EQ (rig.processor.getPlatform().saveUserPreset ("Low Mids", { "User", {}, {} }, false), ostival::presets::SaveStatus::saved);
        editor.showPresetBrowser (true);
        auto* browser = editor.getBrowser();
        ASSERT_NE (browser, nullptr);
        browser->setFilter ("User");
        rig.snapshot ("editor-browser-" + percent);
        browser->mouseDown (mouseAt (*browser, browser->rowBounds (0).getCentre().toFloat(), true));
        menu = waitForMenu();
        ASSERT_NE (menu, nullptr);
        expectAligned (*menu, "menu-row-" + percent);
        closeMenus();
        rig.closeEditor();
    }
}
