/*
 * Tests the preset-browser callbacks that presetCallbacks builds over a QuarelProcessor: rows
 * keyed "F:" for factory and "U:" for user presets, chip looks, favourites, recent and current
 * keys, rename, remove, hide and reveal. Each test gets a fixture whose sandboxes hold settings,
 * home and user presets in the test's own folders, so stored lists start empty. Most tests change
 * the store through the processor's Platform, or through the callbacks, and then read it back the
 * other way. This shows that both views of the same store agree.
 */
#include <gtest/gtest.h>

#include "PlatformTestSupport.h"
#include "PresetTestSupport.h"
#include "SettingsSandbox.h"
#include "ostival/ui/PresetCallbacks.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "vesk/ui/Launcher.h"

using ostival::PresetSource;
using Item = vesk::PresetBrowser::Item;
namespace presets = ostival::presets;

namespace
{
// The browser's record on a real processor, with settings, presets and trash in folders of the test's own.
class PresetBridge : public ::testing::Test
{
protected:
    // Members are built in declaration order, so both sandboxes exist before the processor and the
    // callbacks are created.
    SettingsSandbox sandbox;
    HomeSandbox home { sandbox.folder.getChildFile ("home") };
    QuarelProcessor processor;
    ostival::Platform& platform = processor.getPlatform();
    vesk::PresetBrowser::Callbacks callbacks = ostival::ui::presetCallbacks (processor);

    // Sets a1Gain first, so each saved preset carries a value that a later check can tell apart.
    // The save must report saved, or the test stops.
    void save (const juce::String& name, float gain)
    {
        setPlain (processor, "a1Gain", gain);
        ASSERT_EQ (platform.saveUserPreset (name, {}, false), presets::SaveStatus::saved);
    }

    // Searches the callbacks' current rows by key. gtest allows ASSERT only in void functions, so
    // a missing row is recorded with ADD_FAILURE and a default Item is returned.
    Item row (const juce::String& key)
    {
        for (const auto& item : callbacks.items())
            if (item.key() == key)
                return item;
        ADD_FAILURE() << "no row " << key;
        return {};
    }

    // Asks the callbacks for the rows afresh on each call, so the answer reflects every store
    // change made since the last call.
    bool listed (const juce::String& key)
    {
        const auto rows = callbacks.items();
        return std::any_of (rows.begin(), rows.end(), [&] (const Item& i) { return i.key() == key; });
    }
};
}

// The callbacks fill only the store-side members. Editor-side ones such as load and close stay
// empty function objects, which the test checks through their boolean value.
TEST_F (PresetBridge, FillsTheStoreHalfOfTheRecord)
{
    EXPECT_EQ (callbacks.categories, juce::StringArray ("Mix Bus", "Mastering", "Vocals", "Drums", "Bass", "Instruments"));
    EXPECT_TRUE (callbacks.hasQuickStart);
    EXPECT_EQ (callbacks.chipTitle, "IRON");
    EXPECT_FALSE (callbacks.load || callbacks.editMeta || callbacks.saveAs || callbacks.close || callbacks.keepOpen || callbacks.setKeepOpen)
        << "the editor's members stay empty";

    // Each known chip name has its own fill and text colour. Lowercase "clean" and an empty chip
    // get the same pair as "IRON", so matching is case-sensitive and anything unknown falls back
    // to that look.
    const struct { const char* chip; juce::uint32 fill, text; } looks[] = {
        { "CLEAN", 0xff4a3a24, 0xfff3e7cc }, { "HOT", 0xff8e2a1c, 0xfff7ece6 }, { "IRON", 0xffca983b, 0xff120b04 },
        { "clean", 0xffca983b, 0xff120b04 }, { "", 0xffca983b, 0xff120b04 },
    };
    for (const auto& l : looks)
    {
        Item item;
        item.chip = l.chip;
        const auto look = callbacks.chipLook (item);
        EXPECT_EQ (look.fill.getARGB(), l.fill) << l.chip;
        EXPECT_EQ (look.text.getARGB(), l.text) << l.chip;
    }

    // Factory rows come first, starting with Init. A user preset saved afterwards is appended
    // after the last one.
    const auto rows = callbacks.items();
    ASSERT_EQ (rows.size(), presets::factoryPresets().size());
    EXPECT_EQ (rows.front().key(), "F:Init");
    save ("Mine", 2.0f);
    EXPECT_EQ (callbacks.items().back().key(), "U:Mine");
}

TEST_F (PresetBridge, FavouritesRecentAndCurrentKey)
{
    // The empty key and the repeated "U:A" change nothing, and switching "F:C" off removes it
    // again. That leaves "U:A" and "F:B" in the order first added; "F:D" was never on.
    for (const auto& [key, on] : { std::pair<const char*, bool> { "U:A", true }, { "", true }, { "U:A", true },
                                    { "F:B", true }, { "F:C", true }, { "F:C", false }, { "F:D", false } })
        callbacks.setFavourite (key, on);
    EXPECT_EQ (callbacks.favourites(), juce::StringArray ("U:A", "F:B"));
    EXPECT_EQ (presets::favourites(), juce::StringArray ("U:A", "F:B")) << "stored at once";

    // A fresh processor counts as holding Init.
    EXPECT_EQ (callbacks.currentKey(), "F:Init");
    const auto& factory = presets::factoryPresets();
    // Loading factory preset 5 makes its key current and puts it at the front of the recent list.
    ASSERT_TRUE (platform.loadFactoryPreset (5, true));
    EXPECT_EQ (callbacks.currentKey(), "F:" + factory[5].name);
    EXPECT_EQ (callbacks.recent(), juce::StringArray ("F:" + factory[5].name));

    save ("Mine", 3.0f);
    ASSERT_TRUE (platform.loadUserPreset ("Mine"));
    EXPECT_EQ (callbacks.currentKey(), "U:Mine");
    EXPECT_EQ (callbacks.recent()[0], "U:Mine");

    // The copy holds the same values as "Mine" but lives outside the preset folder, so loading it
    // leaves no store key.
    const auto outside = sandbox.folder.getChildFile ("elsewhere/Outside.quarel");
    outside.getParentDirectory().createDirectory();
    ASSERT_TRUE (presets::userPresetFile ("Mine").copyFileTo (outside));
    ASSERT_TRUE (platform.loadPresetFile (outside));
    EXPECT_EQ (callbacks.currentKey(), "") << "a file from elsewhere is no stored preset";

    ASSERT_TRUE (platform.loadInit());
    EXPECT_EQ (callbacks.currentKey(), "F:Init");
}

TEST_F (PresetBridge, RenameReturnsTheStoredNameOrNothing)
{
    save ("A", 1.0f);
    save ("B", 2.0f);
    // Both files' bytes are kept to show that a refused rename leaves each file untouched.
    const auto bytesA = presets::userPresetFile ("A").loadFileAsString();
    const auto bytesB = presets::userPresetFile ("B").loadFileAsString();

    // "B" already exists, and "...", "/" and blanks leave no usable name once sanitised. Each is
    // refused with an empty string.
    for (const auto* refused : { "B", "...", "/", "  " })
    {
        EXPECT_EQ (callbacks.rename (row ("U:A"), refused), "") << refused;
        EXPECT_EQ (presets::userPresetFile ("A").loadFileAsString(), bytesA) << refused;
        EXPECT_EQ (presets::userPresetFile ("B").loadFileAsString(), bytesB) << refused;
    }

    callbacks.setFavourite ("U:A", true);
    ASSERT_TRUE (platform.loadUserPreset ("A"));
    // The new name is trimmed and the colon dropped. The current key and the favourite follow the
    // file to its new name.
    EXPECT_EQ (callbacks.rename (row ("U:A"), "  C: new  "), "C new") << "the store's own legal name";
    EXPECT_TRUE (listed ("U:C new"));
    EXPECT_FALSE (listed ("U:A"));
    EXPECT_EQ (callbacks.currentKey(), "U:C new");
    EXPECT_EQ (callbacks.favourites(), juce::StringArray ("U:C new"));
}

TEST_F (PresetBridge, RemovingTheCurrentPresetKeepsItsValuesAsAFile)
{
    save ("Doomed", 4.5f);
    ASSERT_TRUE (platform.loadUserPreset ("Doomed"));
    callbacks.setFavourite ("U:Doomed", true);
    callbacks.setFavourite ("F:Init", true);

    // Removing the loaded preset deletes its file and switches the source to file, keeping the
    // name and the 4.5 gain. The current key becomes empty, and only that preset's favourite goes
    // while "F:Init" stays.
    EXPECT_TRUE (callbacks.remove (row ("U:Doomed")));
    EXPECT_FALSE (presets::userPresetFile ("Doomed").exists());
    EXPECT_FALSE (listed ("U:Doomed"));
    EXPECT_EQ (platform.presetSource(), PresetSource::file);
    EXPECT_EQ (platform.presetName(), "Doomed");
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.5f);
    EXPECT_EQ (callbacks.currentKey(), "");
    EXPECT_EQ (callbacks.favourites(), juce::StringArray ("F:Init"));

    // A hand-built Item naming the deleted file: removal reports failure once the file is gone.
    Item gone;
    gone.isUser = true;
    gone.name = "Doomed";
    EXPECT_FALSE (callbacks.remove (gone)) << "already gone";
}

TEST_F (PresetBridge, HideThroughTheBrowserRemovesTheRowUnlessHiddenOnesShow)
{
    const auto name = presets::factoryPresets()[3].name;
    // Both passes run with a fresh browser built from new callbacks after the show-hidden setting
    // changes.
    for (const bool showHidden : { false, true })
    {
        presets::setShowHiddenPresets (showHidden);
        vesk::PresetBrowser browser (ostival::ui::presetCallbacks (processor));
        browser.setSize (1180, 560);
        const auto item = row ("F:" + name);
        ASSERT_FALSE (item.hidden);

        // Finds the Hide entry in the row's context menu and runs its action as a click would.
        const auto menu = browser.rowMenu (item);
        juce::PopupMenu::MenuItemIterator it (menu);
        std::function<void()> hide;
        while (it.next())
            if (it.getItem().text == "Hide")
                hide = it.getItem().action;
        ASSERT_TRUE (hide);
        hide();

        const auto& rows = browser.getItems();
        const auto found = std::find_if (rows.begin(), rows.end(), [&] (const Item& i) { return i.name == name; });
        // With hidden presets shown, the row stays but is marked hidden; otherwise it drops out of
        // the browser's items. The stored list holds the exact factory name either way.
        EXPECT_EQ (found != rows.end(), showHidden);
        if (found != rows.end())
        {
            EXPECT_TRUE (found->hidden);
        }
        EXPECT_EQ (presets::hiddenPresets(), juce::StringArray (name));

        // Unhiding empties the list again, so the second pass starts clean. The attempt to hide
        // Init is then ignored.
        callbacks.setHidden (item, false);
        callbacks.setHidden (row ("F:Init"), true);
        EXPECT_TRUE (presets::hiddenPresets().isEmpty()) << "Init never hides";
    }
}

TEST_F (PresetBridge, RevealGoesThroughTheLauncher)
{
    save ("Shown", 1.0f);
    std::vector<vesk::Launcher::Request> requests;
    // The handler records requests instead of opening anything. It is cleared right after the call
    // because it captures a local vector that ends with the test.
    vesk::Launcher::setHandler ([&] (const vesk::Launcher::Request& r) { requests.push_back (r); return true; });
    callbacks.reveal (row ("U:Shown"));
    vesk::Launcher::setHandler ({});

    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].kind, vesk::Launcher::Kind::reveal);
    // Reveal sends exactly one request, naming the user preset's full file path.
    EXPECT_EQ (requests[0].target, presets::userPresetFile ("Shown").getFullPathName());
}
