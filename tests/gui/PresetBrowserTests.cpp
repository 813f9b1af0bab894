/*
 * Tests the preset browser at three levels: its static model functions (chip names, search tokens,
 * visible rows), one browser over an in-memory item list driven by synthetic mouse, wheel and key
 * events, and the browser inside the real editor and preset store. The Browser fixture holds the
 * item list and records every callback the browser makes, so each test sets fields, calls open(),
 * acts, then checks the recorded loads, closes, favourites, renames and removals. Dialogs and some
 * field events are delivered through posted messages, so those tests pump the message loop until
 * the alert is deleted or a condition holds before checking results.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "PeerInput.h"
#include "../unit/LogSandbox.h"
#include "../unit/SettingsSandbox.h"
#include "ostival/ui/PresetCallbacks.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetNames.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/ui/MenuItems.h"
#include "vesk/ui/PresetBrowser.h"

#include <gtest/gtest.h>

using vesk::PresetBrowser;
using Item = PresetBrowser::Item;

namespace
{
// Builds a factory item; summary and chip are fixed, so only name, category, quick-start slot,
// description, tags and hidden flag vary between test items. A quickStart of -1 keeps the item out
// of the Quick Start chip, as the Init item in RowsOfEachChip shows, while 0, 1 and 2 order that
// chip's rows.
Item factory (const juce::String& name, const juce::String& category, int quickStart = -1, const juce::String& description = {},
              const juce::StringArray& tags = {}, bool hidden = false)
{
    Item item;
    item.name = name;
    item.category = category;
    item.quickStart = quickStart;
    item.description = description;
    item.tags = tags;
    item.hidden = hidden;
    // Fixed text that takes no part in a search (see SearchTokensAndMatching).
    item.summary = "FLAT";
    item.chip = "IRON";
    return item;
}

// A factory item marked isUser; its key then starts "U:" instead of "F:", which is how favourites,
// recent and current name it, e.g. "U:Mine".
Item user (const juce::String& name, const juce::String& category = "User")
{
    auto item = factory (name, category);
    item.isUser = true;
    return item;
}

// Row names in row order, the form most expectations compare against.
juce::StringArray namesOf (const std::vector<Item>& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.name);
    return names;
}

// Makes count factory items named P00, P01, ... with the index padded to two digits, so numbered
// (12) ends at P11 and "F:P05" names exactly one item; all share one category.
std::vector<Item> numbered (int count, const juce::String& category = "Mix Bus")
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back (factory ("P" + juce::String (i).paddedLeft ('0', 2), category));
    return items;
}

/** The message as the window's accessible label holds it. */
juce::String alertMessage (juce::AlertWindow& alert)
{
    // Takes the first Label child; a window without one gives an empty string.
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return {};
}

bool pressKey (juce::AlertWindow& alert, int code)
{
    // Goes through the Component base so the call reaches the window's virtual keyPressed override
    // from outside the class.
    return static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (code));
}

juce::Button* alertButton (juce::AlertWindow& alert, const juce::String& text)
{
    // Matches the caption exactly and gives nullptr when no button has it; callers dereference the
    // result directly, so the caption must exist.
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// One top-level entry of a PopupMenu flattened for comparison: its text, whether it counts as a
// header, whether it is a separator, and the action it would run.
struct MenuRow
{
    juce::String text;
    bool header = false, separator = false;
    std::function<void()> action;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    // The iterator is built without its recursive flag, so only the top level is walked and
    // submenu entries are not listed.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        // A row is a header by either JUCE's section-header flag or vesk::isHeader, so both kinds
        // render as "[text]" in textsOf.
        rows.push_back ({ i.text, i.isSectionHeader || vesk::isHeader (i), i.isSeparator, i.action });
    }
    return rows;
}

juce::StringArray textsOf (const std::vector<MenuRow>& rows)
{
    juce::StringArray texts;
    // Encodes each row as one string so a whole menu compares as one StringArray: separators
    // become "---" and headers are bracketed, e.g. a user row's menu starts "[Mine]".
    for (const auto& r : rows)
        texts.add (r.separator ? "---" : (r.header ? "[" + r.text + "]" : r.text));
    return texts;
}

/** A browser over a list of plain items, with every callback recorded. */
class Browser : public ::testing::Test
{
protected:
    // The store the browser reads; the items callback returns a copy on each call, so a test may
    // replace it and call refresh() for the browser to see the change.
    std::vector<Item> items;
    // favourites holds keys; loads and removed hold item names; hiddenCalls holds a name plus "+"
    // for hide or "-" for unhide; renames holds "old>new".
    juce::StringArray favourites, recent, loads, removed, hiddenCalls, renames;
    // The key currentKey reports, e.g. "F:P05"; it decides the selection and the first scroll of a
    // browser built by open().
    juce::String current;
    // Counts of close, setFavourite and saveAs calls.
    int closes = 0, favouriteStores = 0, saveAsCalls = 0;
    // keepOpen is read through its callback each time the browser asks; withKeepOpenKey is read
    // only while callbacks() builds the set; renameRefuses and removeFails make rename and remove
    // fail.
    bool keepOpen = false, withKeepOpenKey = true, renameRefuses = false, removeFails = false;
    // Held by pointer so a test can destroy the browser while a dialog or menu action is pending
    // and check that nothing then reaches the callbacks.
    std::unique_ptr<PresetBrowser> browser;

    // Every lambda captures this, so it reads and changes the fixture fields at call time; tests
    // copy the result and clear single callbacks to build browsers lacking a feature.
    PresetBrowser::Callbacks callbacks()
    {
        PresetBrowser::Callbacks c;
        c.items = [this] { return items; };
        // Categories known up front; filterNames lists them as chips even when no item uses them.
        c.categories = { "Mix Bus", "Mastering" };
        c.hasQuickStart = true;
        c.chipTitle = "IRON";
        c.favourites = [this] { return favourites; };
        c.setFavourite = [this] (const juce::String& key, bool on)
        {
            // Adding twice keeps one copy; every call counts in favouriteStores whether or not it
            // changed the list.
            if (on)
                favourites.addIfNotAlreadyThere (key);
            else
                favourites.removeString (key);
            ++favouriteStores;
        };
        // Records every attempt; when refusing it returns an empty string, which the browser
        // answers with renameRefusal's text, otherwise it renames the matching user item in place
        // and returns the new name.
        c.rename = [this] (const Item& item, const juce::String& name) -> juce::String
        {
            renames.add (item.name + ">" + name);
            if (renameRefuses)
                return {};
            for (auto& i : items)
                if (i.isUser && i.name == item.name)
                    i.name = name;
            return name;
        };
        // The reason shown after "Rename preset. " when rename refuses, as RenameDialog checks.
        c.renameRefusal = [] (const Item&, const juce::String& name) { return "\"" + name + "\" is taken."; };
        // Records the name first, so a failed delete is still seen in removed; on success it
        // erases every item whose key equals the given item's key.
        c.remove = [this] (const Item& item)
        {
            removed.add (item.name);
            if (removeFails)
                return false;
            items.erase (std::remove_if (items.begin(), items.end(), [&] (const Item& i) { return i.key() == item.key(); }), items.end());
            return true;
        };
        c.reveal = [] (const Item&) {};
        c.currentKey = [this] { return current; };
        c.load = [this] (const Item& item) { loads.add (item.name); };
        c.editMeta = [] (const Item&) {};
        c.setHidden = [this] (const Item& item, bool hide) { hiddenCalls.add (item.name + (hide ? "+" : "-")); };
        c.recent = [this] { return recent; };
        c.saveAs = [this] { ++saveAsCalls; };
        c.close = [this] { ++closes; };
        // Read live, so a test may flip keepOpen between clicks on one browser.
        c.keepOpen = [this] { return keepOpen; };
        // Left unset when withKeepOpenKey is false, which hides the keep-open key (end of
        // LayoutAt1180By560).
        if (withKeepOpenKey)
            c.setKeepOpen = [this] (bool on) { keepOpen = on; };
        return c;
    }

    // Replaces any earlier browser with one built from fresh callbacks; the default 1180 by 560
    // shows eight rows, the size the layout numbers below assume.
    PresetBrowser& open (int w = 1180, int h = 560)
    {
        browser = std::make_unique<PresetBrowser> (callbacks());
        browser->setSize (w, h);
        return *browser;
    }

    // A browser-local event with the browser as both event and originating component, zero
    // orientation, rotation and tilt, one time for the event and its mouse-down, and the given
    // click count.
    juce::MouseEvent event (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto p = at.toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, browser.get(), browser.get(), now, p, now, clicks, false };
    }

    // Rows start at y 140 and repeat every 40 px; +19 lands mid-row, e.g. row 2 at y 219, while
    // 140 + 38 falls in the gap between rows. x 500 hits the row body and starPoint's x 270 the
    // star zone.
    static juce::Point<int> rowPoint (int r) { return { 500, 140 + 40 * r + 19 }; }
    static juce::Point<int> starPoint (int r) { return { 270, 140 + 40 * r + 19 }; }

    // A press alone: the browser acts on mouseDown, and no mouseUp is sent.
    void click (juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        browser->mouseDown (event (at, mods));
    }
    // Replays what a real double-click delivers: a one-click press, a two-click press, then the
    // double-click callback, so each press also reaches mouseDown.
    void doubleClick (juce::Point<int> at)
    {
        browser->mouseDown (event (at));
        browser->mouseDown (event (at, juce::ModifierKeys::leftButtonModifier, 2));
        browser->mouseDoubleClick (event (at, juce::ModifierKeys::leftButtonModifier, 2));
    }
    // One wheel event over the first row with no buttons down; WheelMovesOneRowAndStopsAtTheEnds
    // shows only the sign of deltaY matters.
    void wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        browser->mouseWheelMove (event (rowPoint (0), {}), w);
    }
    // Sends a key code with no text character, so a plain letter code is not taken as typing.
    bool key (int code, juce::ModifierKeys mods = {}) { return browser->keyPressed (juce::KeyPress (code, mods, 0)); }

    // Names of the rows under the current chip, search and origin switches.
    juce::StringArray rows() { return namesOf (browser->currentRows()); }
    // Snapshot of the whole browser, children included, at scale 1.
    juce::Image render() { return browser->createComponentSnapshot (browser->getLocalBounds(), true, 1.0f); }
};
}

//==============================================================================
TEST (PresetBrowserModel, ChipNames)
{
    // Every chip list opens with these three, whatever the items.
    const juce::StringArray fixed { "All", "Favourites", "Recent" };
    const struct { std::vector<Item> items; juce::StringArray categories; bool quickStart; juce::StringArray expected; } table[] = {
        { { factory ("A", "Mix Bus"), factory ("B", "Mastering"), user ("U", "Grit"), factory ("Init", "Init") }, {}, true,
          { "Quick Start", "Mix Bus", "Mastering", "User" } },
        { { factory ("A", "Drums"), factory ("B", ""), user ("U", "Bass") }, { "Bass", "User", "Vocals" }, false,
          { "Bass", "Vocals", "Drums", "User" } },
        { { factory ("A", "User") }, { "User" }, false, { "User" } },
        { {}, { "Mix Bus" }, true, { "Quick Start", "Mix Bus", "User" } },
    };
    // The table gives the rules: listed categories first in their order, then factory item
    // categories in item order, skipping empty, "Init" and already listed ones and never a user
    // item's category, with "User" last exactly once; Quick Start leads only when the flag is set.
    // Row two: Bass and Vocals are listed, Drums comes from an item, "" is dropped, and the listed
    // User moves to the end.
    for (const auto& row : table)
    {
        auto expected = fixed;
        expected.addArray (row.expected);
        EXPECT_EQ (PresetBrowser::filterNames (row.items, row.categories, row.quickStart), expected) << row.expected.joinIntoString (",");
    }
}

TEST (PresetBrowserModel, SearchTokensAndMatching)
{
    // Splits on runs of whitespace and strips a leading '#'; tokens that were only '#' vanish,
    // while a '#' inside a token stays, as "a#b" shows.
    const struct { const char* text; juce::StringArray tokens; } table[] = {
        { "  #Warm   air ", { "Warm", "air" } },
        { "###", {} },
        { "   ", {} },
        { "# #x ##", { "x" } },
        { "a#b", { "a#b" } },
    };
    for (const auto& row : table)
        EXPECT_EQ (PresetBrowser::searchTokens (row.text), row.tokens) << row.text;
    // A 1000-character run stays one token; there is no length split.
    EXPECT_EQ (PresetBrowser::searchTokens (juce::String::repeatedString ("x", 1000)).size(), 1);

    // With tokens Warm and air, an item matches when every token occurs, ignoring case, in its
    // name, category, description or tags: tagged has "warm" in a tag and "air" in "Airy top",
    // while tagOnly has no "air" anywhere searched.
    const auto tokens = PresetBrowser::searchTokens ("  #Warm   air ");
    auto tagged = factory ("Gloss", "Vocals", -1, "Airy top", { "warm" });
    auto tagOnly = factory ("Gloss", "Vocals", -1, "Top end", { "warm" });
    auto summaryOnly = factory ("Gloss", "Vocals", -1, {}, { "warm" });
    summaryOnly.summary = "AIR +2.0";
    EXPECT_TRUE (factory ("Warm Air Bus", "Mix Bus").matches (tokens));
    EXPECT_TRUE (tagged.matches (tokens));
    EXPECT_FALSE (tagOnly.matches (tokens));
    EXPECT_FALSE (summaryOnly.matches (tokens)) << "the summary is not searched";
    EXPECT_TRUE (factory ("x", "y", -1, {}, { "warm", "air" }).matches (PresetBrowser::searchTokens ("M A"))) << "tags joined by a space";
    // An empty token list matches any item.
    EXPECT_TRUE (tagOnly.matches ({}));
}

TEST (PresetBrowserModel, RowsOfEachChip)
{
    const std::vector<Item> items { factory ("Init", "Init"), factory ("Q2a", "Mix Bus", 2), factory ("Q0", "Mastering", 0),
                                    factory ("Q2b", "Mix Bus", 2), factory ("Q1", "Vocals", 1), user ("Mine", "Mix Bus"),
                                    user ("Other") };
    // Stale keys such as "F:Gone" are ignored; the Favourites rows follow item order, not this
    // list's order, so Q0 comes before Mine.
    const juce::StringArray favs { "U:Mine", "F:Q0", "F:Gone" };
    // Recent keeps its own order and drops keys with no item, including "F:Mine", since Mine is a
    // user preset keyed "U:Mine".
    const juce::StringArray recent { "F:Q1", "U:Gone", "U:Mine", "F:Init", "F:Mine" };
    const struct { const char* chip; const char* search; juce::StringArray expected; } table[] = {
        { "All", "", { "Init", "Q2a", "Q0", "Q2b", "Q1", "Mine", "Other" } },
        { "Quick Start", "", { "Q0", "Q1", "Q2a", "Q2b" } },
        { "Quick Start", "mix", { "Q2a", "Q2b" } },
        { "Recent", "", { "Q1", "Mine", "Init" } },
        { "Recent", "init", { "Init" } },
        { "Favourites", "", { "Q0", "Mine" } },
        { "User", "", { "Mine", "Other" } },
        { "Mix Bus", "", { "Q2a", "Q2b", "Mine" } },
        { "Nothing", "", {} },
        { "All", "#", { "Init", "Q2a", "Q0", "Q2b", "Q1", "Mine", "Other" } },
    };
    // Quick Start sorts by slot and keeps item order within a slot (Q2a before Q2b); a category
    // chip also takes user items of that category; an unknown chip gives no rows; "#" yields no
    // tokens and so filters nothing.
    for (const auto& row : table)
        EXPECT_EQ (namesOf (PresetBrowser::visibleItems (items, row.chip, row.search, favs, recent)), row.expected)
            << row.chip << " / " << row.search;
}

//==============================================================================
TEST_F (Browser, OriginSwitchesAndChipCounts)
{
    items = { factory ("F1", "Mix Bus"), factory ("F2", "Mastering"), user ("U1") };
    auto& b = open();
    // The search limits the rows but, as the loop checks, not the chip counts.
    b.getSearchBox().setText ("F1", false);
    const struct { juce::Button* key; bool factoryOn, userOn; } clicks[] = {
        { &b.getFactoryButton(), false, true },  // both on: factory off
        { &b.getFactoryButton(), true, true },   // back on
        { &b.getUserButton(), true, false },     // user off
        { &b.getFactoryButton(), true, false },  // the last origin on stays on
        { &b.getUserButton(), true, true },
    };
    for (const auto& c : clicks)
    {
        // onClick runs the switch logic without a mouse; the fourth step shows that turning off
        // the only origin still on is refused.
        c.key->onClick();
        EXPECT_EQ (b.showsFactory(), c.factoryOn);
        EXPECT_EQ (b.showsUser(), c.userOn);
        EXPECT_EQ (b.getFactoryButton().active, c.factoryOn);
        EXPECT_EQ (b.getUserButton().active, c.userOn);
        EXPECT_EQ (b.chipCount ("All"), 3) << "counts ignore the search and the switches";
        EXPECT_EQ (b.chipCount ("User"), 1);
    }
    // The setters keep the same rule: with user off, turning factory off too is refused, and the
    // search "F1" then leaves one row.
    b.setShowUser (false);
    b.setShowFactory (false);
    EXPECT_TRUE (b.showsFactory()) << "never both off";
    EXPECT_EQ (rows(), juce::StringArray ("F1"));
}

TEST_F (Browser, RefreshKeepsTheKeyAndFallsBackToAll)
{
    items = numbered (12, "Mastering");
    items.push_back (factory ("Lone", "Vocals"));
    current = "F:P05";
    auto& b = open();
    b.setFilter ("Vocals");
    EXPECT_EQ (b.getFilter(), "Vocals");
    // An unknown chip is ignored and the previous one stays.
    b.setFilter ("Nope");
    EXPECT_EQ (b.getFilter(), "Vocals");

    b.setFilter ("All");
    // Five steps down reach the end: 13 rows with 8 visible allow scrolls 0 to 5.
    wheel (-1.0f), wheel (-1.0f), wheel (-1.0f), wheel (-1.0f), wheel (-1.0f);
    EXPECT_EQ (b.getScroll(), 5) << "13 rows, 8 fit";
    b.setFilter ("Vocals");
    // The new store has no Vocals item and another order, so refresh must fall back to All, reset
    // the scroll and find P05 again by its key.
    items = numbered (10, "Mastering");
    std::reverse (items.begin(), items.end());
    b.refresh();
    EXPECT_EQ (b.getFilter(), "All") << "the chip's category vanished";
    EXPECT_EQ (b.getScroll(), 0);
    ASSERT_NE (b.selectedItem(), nullptr);
    EXPECT_EQ (b.selectedItem()->name, "P05") << "the selection is a key, not a row";

    // After the reversal to P09..P00, index 4 holds P05.
    items.erase (items.begin() + 4); // P05
    b.refresh();
    // The key outlives its item: selectedItem is null while getSelectedKey still holds the key,
    // and LOAD, DELETE and Return do nothing.
    EXPECT_EQ (b.selectedItem(), nullptr);
    EXPECT_EQ (b.getSelectedKey(), "F:P05");
    EXPECT_FALSE (b.getLoadButton().isEnabled());
    EXPECT_FALSE (b.getDeleteButton().isEnabled());
    // Passes when Return goes unused or loads nothing; the next line checks that nothing loaded.
    EXPECT_FALSE (key (juce::KeyPress::returnKey) && ! loads.isEmpty()) << "Return loads nothing";
    EXPECT_TRUE (loads.isEmpty());
}

TEST_F (Browser, ASelectionOutsideTheRowsStillLoadsAndDeletes)
{
    items = { factory ("F1", "Mix Bus", -1, "Glue"), user ("Mine") };
    current = "U:Mine";
    auto& b = open();
    // The Mix Bus chip hides Mine, yet the current key selects it, so LOAD and DELETE act on a row
    // not shown.
    b.setFilter ("Mix Bus");
    EXPECT_EQ (rows(), juce::StringArray ("F1"));
    EXPECT_TRUE (b.getDeleteButton().isEnabled());

    b.getLoadButton().onClick();
    EXPECT_EQ (loads, juce::StringArray ("Mine"));
    EXPECT_EQ (closes, 1);
    // Return loads the same hidden selection and closes, taking closes to 2.
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (loads.size(), 2);

    b.getDeleteButton().onClick();
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    // The pointer turns null once the alert is deleted, which pumpUntilDeleted waits for.
    const juce::Component::SafePointer<juce::Component> shown (alert);
    alertButton (*alert, "Delete")->triggerClick();
    EXPECT_TRUE (pumpUntilDeleted (shown)) << "the click and the modal callback are posted";
    EXPECT_EQ (removed, juce::StringArray ("Mine"));
    EXPECT_EQ (b.selectedItem(), nullptr);
    EXPECT_FALSE (b.getLoadButton().isEnabled());

    // Closes is 3 after this: one each from the first LOAD, Return and this LOAD with nothing
    // selected.
    b.getLoadButton().onClick();
    EXPECT_EQ (loads.size(), 2) << "nothing selected: LOAD loads nothing";
    EXPECT_EQ (closes, 3) << "but still closes";
}

//==============================================================================
TEST_F (Browser, LayoutAt1180By560)
{
    items = numbered (9);
    auto& b = open();
    EXPECT_EQ (b.visibleRowCount(), 8);
    EXPECT_EQ (b.getSearchBox().getBounds(), juce::Rectangle<int> (28, 58, 916, 34));
    EXPECT_EQ (b.getFactoryButton().getBounds(), juce::Rectangle<int> (960, 58, 92, 34));
    EXPECT_EQ (b.getUserButton().getBounds(), juce::Rectangle<int> (1060, 58, 92, 34));
    EXPECT_EQ (b.getKeepOpenButton().getBounds(), juce::Rectangle<int> (664, 510, 124, 36));
    EXPECT_EQ (b.getDeleteButton().getBounds(), juce::Rectangle<int> (798, 510, 100, 36));
    EXPECT_EQ (b.getSaveAsButton().getBounds(), juce::Rectangle<int> (908, 510, 124, 36));
    EXPECT_EQ (b.getLoadButton().getBounds(), juce::Rectangle<int> (1042, 510, 110, 36));
    EXPECT_TRUE (b.getKeepOpenButton().isVisible());
    EXPECT_TRUE (b.getLoadButton().primary);

    // Each further row needs 40 px: 292 gives 2 rows and 572, 280 px later, gives 9; anything
    // lower, even 0, still reports one row, and 571 is one pixel short of a ninth.
    const struct { int h, rows; } heights[] = { { 0, 1 }, { 251, 1 }, { 252, 1 }, { 292, 2 }, { 560, 8 }, { 571, 8 }, { 572, 9 } };
    for (const auto& row : heights)
    {
        b.setSize (1180, row.h);
        EXPECT_EQ (b.visibleRowCount(), row.rows) << row.h;
    }

    // The scroll thumb: 3 pixels at x 1148 with 9 rows, none with 8.
    b.setSize (1180, 560);
    // Nine items at 560 high overflow eight rows and draw a thumb; eight draw none. The images
    // differ at x 1148 and 1150 and agree at 1147 and 1151, pinning the thumb's edges.
    auto withThumb = render();
    items = numbered (8);
    b.refresh();
    auto withoutThumb = render();
    for (const int x : { 1148, 1150 })
        EXPECT_NE (withThumb.getPixelAt (x, 160), withoutThumb.getPixelAt (x, 160)) << x;
    EXPECT_EQ (withThumb.getPixelAt (1147, 160), withoutThumb.getPixelAt (1147, 160));
    EXPECT_EQ (withThumb.getPixelAt (1151, 160), withoutThumb.getPixelAt (1151, 160));

    // withKeepOpenKey is read by callbacks(), so a new browser is needed to see it.
    withKeepOpenKey = false;
    open();
    EXPECT_FALSE (browser->getKeepOpenButton().isVisible());
}

TEST_F (Browser, OpensWithTheCurrentPresetThird)
{
    // Each row gives the scroll that puts the current preset third on screen, clamped: P10 gives
    // 10 - 2 = 8, P01 would give -1 and clamps to 0, P19 would give 17 and clamps to 12, the last
    // start for 20 rows with 8 shown; a missing or empty key gives 0.
    const struct { const char* current; int scroll; } table[] = {
        { "F:P10", 8 }, { "F:P01", 0 }, { "F:P19", 12 }, { "F:Gone", 0 }, { "", 0 },
    };
    items = numbered (20);
    for (const auto& row : table)
    {
        current = row.current;
        // A zero height defers the first layout, so the scroll is set only once a real height
        // arrives, and later resizes keep it.
        open (1180, 0);
        EXPECT_EQ (browser->getScroll(), 0) << "no layout without a height";
        browser->setSize (1180, 560);
        EXPECT_EQ (browser->getScroll(), row.scroll) << row.current;
        browser->setSize (1180, 561);
        EXPECT_EQ (browser->getScroll(), row.scroll) << "only the first layout scrolls";
    }
}

TEST_F (Browser, ClicksStarsAndTheRightButton)
{
    items = numbered (5);
    auto& b = open();

    // Without keep-open, a click on a row selects, loads and closes.
    click (rowPoint (1));
    EXPECT_EQ (loads, juce::StringArray ("P01"));
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (b.getSelectedKey(), "F:P01");

    // Read live, so this takes effect at once on the same browser.
    keepOpen = true;
    click (rowPoint (2));
    EXPECT_EQ (loads, juce::StringArray ("P01", "P02"));
    EXPECT_EQ (closes, 1) << "keep-open: the list stays";
    doubleClick (rowPoint (3));
    EXPECT_EQ (closes, 2) << "a double-click closes it";
    keepOpen = false;
    browser->mouseDoubleClick (event (rowPoint (3), juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (closes, 2) << "without keep-open the first click closed it already";

    loads.clear();
    keepOpen = true;
    // Each press in the star zone toggles the favourite, so a double-click's two presses leave it
    // as it was.
    doubleClick (starPoint (4));
    EXPECT_EQ (favourites, juce::StringArray()) << "two presses in the star zone toggle twice";
    click (starPoint (4));
    EXPECT_EQ (favourites, juce::StringArray ("F:P04"));
    EXPECT_EQ (b.getFavouriteKeys(), favourites);
    EXPECT_EQ (b.getSelectedKey(), "F:P03") << "the star does not select";
    EXPECT_TRUE (loads.isEmpty()) << "nor load";
    EXPECT_EQ (closes, 2);
    EXPECT_EQ (b.chipCount ("Favourites"), 1);

    // A right click selects the row and shows its menu without loading; the menu is dismissed and
    // the loop pumped so it does not outlive the test.
    click (rowPoint (0), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (b.getSelectedKey(), "F:P00");
    EXPECT_TRUE (loads.isEmpty());
    juce::PopupMenu::dismissAllActiveMenus();
    GuiRig::pump (50);

    click ({ 500, 140 + 38 });  // the gap between rows
    click (rowPoint (6));       // below the last row
    EXPECT_TRUE (loads.isEmpty());
    // chipBounds (3) is the fourth chip, Quick Start after All, Favourites and Recent; numbered
    // items have no slot, so it shows no rows.
    click (PresetBrowser::chipBounds (3).getCentre());
    EXPECT_EQ (b.getFilter(), "Quick Start");
    EXPECT_TRUE (rows().isEmpty());
}

TEST_F (Browser, HoverGivesTheRowsDescriptionAsTooltip)
{
    items = numbered (10);
    items[9].description = "Last one.";
    auto& b = open();
    // Two steps down make screen row 7 show item 9, whose description becomes the tooltip.
    wheel (-1.0f), wheel (-1.0f);
    b.mouseMove (event (rowPoint (7), {}));
    EXPECT_EQ (b.getTooltip(), "Last one.") << "row 7 on screen is item 9 after two wheel steps";
    b.mouseMove (event ({ 500, 140 + 38 }, {}));
    EXPECT_EQ (b.getTooltip(), "") << "a gap is no row";
    b.mouseMove (event (rowPoint (7), {}));
    // Leaving the browser clears the tooltip.
    b.mouseExit (event ({ 2000, 2000 }, {}));
    EXPECT_EQ (b.getTooltip(), "");
}

TEST_F (Browser, WheelMovesOneRowAndStopsAtTheEnds)
{
    items = numbered (11);
    auto& b = open();
    // 11 rows with 8 visible allow scrolls 0 to 3. A negative delta of any size moves one row
    // down, a positive or zero delta one row up, each clamped: -0.01 still moves, -5 moves one,
    // 0.0 takes 3 back to 2.
    const struct { float delta; int scroll; } steps[] = {
        { 1.0f, 0 }, { -0.01f, 1 }, { -5.0f, 2 }, { -1.0f, 3 }, { -1.0f, 3 }, { 0.0f, 2 }, { 3.0f, 1 }, { 1.0f, 0 }, { 1.0f, 0 },
    };
    for (const auto& s : steps)
    {
        wheel (s.delta);
        EXPECT_EQ (b.getScroll(), s.scroll) << s.delta;
    }
    wheel (-1.0f);
    b.getSearchBox().setText ("P1", true); // the field reports the change through a posted message
    // Waits for that posted change; the scroll was 1 after the last wheel step.
    GuiRig::pumpUntil ([&] { return b.getScroll() == 0; });
    EXPECT_EQ (b.getScroll(), 0) << "typing scrolls back to the top";
}

TEST_F (Browser, ArrowsReturnAndEscape)
{
    items = numbered (12);
    auto& b = open();
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (b.getSelectedKey(), "F:P00") << "Up with no selection takes the first row";
    EXPECT_TRUE (loads.isEmpty()) << "arrows load only with keep-open";

    keepOpen = true;
    // With keep-open each step loads, so eleven steps from P00 give eleven loads and end on P11 at
    // scroll 4, the last start for 12 rows.
    for (int i = 0; i < 11; ++i)
        key (juce::KeyPress::downKey);
    EXPECT_EQ (b.getSelectedKey(), "F:P11");
    EXPECT_EQ (loads.size(), 11);
    EXPECT_EQ (b.getScroll(), 4) << "the target scrolled into view";
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (b.getSelectedKey(), "F:P11") << "Down on the last row stays";
    // Seven steps up from P11 reach P04, still the first row shown; one more moves the view to
    // keep P03 visible.
    for (int i = 0; i < 7; ++i)
        key (juce::KeyPress::upKey);
    EXPECT_EQ (b.getScroll(), 4) << "P04 is the first row shown";
    key (juce::KeyPress::upKey);
    EXPECT_EQ (b.getScroll(), 3);

    // Only unmodified keys are taken; 'a' carries no text character here, so it starts no search.
    EXPECT_FALSE (key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (key ('a'));
    // Return loads and closes even with keep-open on.
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (loads.getReference (loads.size() - 1), "P03");
    EXPECT_EQ (closes, 1);

    EXPECT_FALSE (key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 2);

    // A search with no match empties the list: Return and Down go unused while Escape still
    // closes.
    b.getSearchBox().setText ("no such preset", false);
    EXPECT_FALSE (key (juce::KeyPress::returnKey)) << "an empty list leaves Return alone";
    EXPECT_FALSE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 3);
}

TEST_F (Browser, EscapeInTheSearchField)
{
    items = numbered (3);
    auto& b = open();
    // Only an unmodified Escape in the field closes: Shift, Ctrl and Alt leave closes at 1 until
    // the last plain row makes it 2.
    const struct { juce::ModifierKeys mods; int closes; } table[] = {
        { {}, 1 }, { juce::ModifierKeys::shiftModifier, 1 }, { juce::ModifierKeys::ctrlModifier, 1 },
        { juce::ModifierKeys::altModifier, 1 }, { {}, 2 },
    };
    for (const auto& row : table)
    {
        b.getSearchBox().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, row.mods, 0));
        // The field reports Escape through a posted message; a wrong close gets time to show.
        GuiRig::pumpUntil ([&] { return closes >= row.closes; });
        GuiRig::pump (50);
        EXPECT_EQ (closes, row.closes) << row.mods.getRawFlags();
    }

    // Without a close callback, Escape is reported as unused by both the field and the list.
    auto c = callbacks();
    c.close = nullptr;
    PresetBrowser silent (std::move (c));
    silent.getSearchBox().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    GuiRig::pump (30);
    EXPECT_FALSE (silent.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no close: Escape is not used";
}

TEST_F (Browser, TheSearchFieldHandsArrowsAndReturnToTheList)
{
    items = { factory ("Bus Glue", "Mix Bus"), factory ("Vocal Air", "Vocals"), factory ("Bus Punch", "Mix Bus"),
              factory ("Bus Wide", "Mix Bus") };
    // The current preset does not match "bus", so it is selected but not among the rows.
    current = "F:Vocal Air";
    const struct { std::vector<int> keys; const char* loaded; } table[] = {
        { {}, "Bus Glue" },                                                  // Return alone: the best match
        { { juce::KeyPress::downKey }, "Bus Glue" },                         // the selection is no match: Down takes the first
        { { juce::KeyPress::downKey, juce::KeyPress::downKey }, "Bus Punch" },
        { { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::upKey }, "Bus Glue" },
    };
    for (const auto& row : table)
    {
        loads.clear();
        auto& b = open();
        auto& field = b.getSearchBox();
        field.setText ("bus", false);
        for (const auto k : row.keys)
            EXPECT_TRUE (field.keyPressed (juce::KeyPress (k))) << "the field passes it to the list";
        EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (loads, juce::StringArray (row.loaded)) << row.keys.size() << " arrows";
        EXPECT_EQ (field.getText(), "bus") << "the typed text stays";
    }

    // With modifiers, or with nothing matching, the keys stay the field's own.
    auto& b = open();
    auto& field = b.getSearchBox();
    field.setText ("bus", false);
    // Shift+Down stays in the field and moves no selection.
    field.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (b.getSelectedKey(), "F:Vocal Air");
    field.setText ("nothing like it", false);
    loads.clear();
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (loads.isEmpty());
}

TEST_F (Browser, ALetterTypedInTheListStartsASearch)
{
    items = numbered (3);
    auto& b = open();
    const struct { juce::KeyPress key; bool starts; } table[] = {
        { juce::KeyPress ('p', {}, 'p'), true },
        { juce::KeyPress ('0', {}, '0'), true },
        { juce::KeyPress ('W', juce::ModifierKeys::shiftModifier, 'W'), true },
        { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'), false }, // the editor's undo
        { juce::KeyPress (' ', {}, ' '), false },
        { juce::KeyPress (juce::KeyPress::F1Key), false },
    };
    // Collects what the field should hold after each row, "p", "p0", then "p0W"; rejected keys add
    // nothing.
    juce::String typed;
    for (const auto& row : table)
    {
        const bool used = b.keyPressed (row.key);
        if (row.starts)
            typed += juce::String::charToString (row.key.getTextCharacter());
        EXPECT_EQ (used, row.starts) << row.key.getTextDescription();
        EXPECT_EQ (b.getSearchBox().getText(), typed) << row.key.getTextDescription();
    }
}

TEST_F (Browser, TheOriginKeysShowWhichOriginIsShown)
{
    items = { factory ("F1", "Mix Bus"), user ("U1") };
    auto& b = open();
    b.getUserButton().onClick(); // USER off: factory presets only
    ASSERT_TRUE (b.showsFactory());
    ASSERT_FALSE (b.showsUser());

    // Lamp and label of each key, over the browser's own panel.
    const auto picture = [&] (vesk::GlassButton& key)
    {
        juce::Image onPanel (juce::Image::RGB, key.getWidth(), key.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (onPanel);
        g.fillAll (juce::Colour (0xff1c1816)); // the overlay's dark glass behind the keys
        g.drawImageAt (b.createComponentSnapshot (key.getBounds(), true, 1.0f), 0, 0);
        return onPanel;
    };
    const auto lampLight = [&] (vesk::GlassButton& key)
    {
        // One pixel at the centre of GlassButton::lampBounds for the key's bounds reduced by a
        // pixel on each side.
        const auto lamp = vesk::GlassButton::lampBounds (key.getLocalBounds().toFloat().reduced (1.0f)).getCentre().roundToInt();
        return picture (key).getPixelAt (lamp.x, lamp.y).getBrightness();
    };
    const auto labelLight = [&] (vesk::GlassButton& key)
    {
        const auto image = picture (key);
        float most = 0.0f;
        // The brightest pixel over every row from x = width / 3 to width - 5, the same area on
        // both keys.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = image.getWidth() / 3; x < image.getWidth() - 4; ++x)
                most = juce::jmax (most, image.getPixelAt (x, y).getBrightness());
        return most;
    };
    EXPECT_GT (lampLight (b.getFactoryButton()), 0.6f) << "the shown origin's lamp is lit";
    EXPECT_LT (lampLight (b.getUserButton()), 0.25f) << "the hidden origin's lamp is dark";
    EXPECT_GT (labelLight (b.getFactoryButton()) - labelLight (b.getUserButton()), 0.2f) << "and its label is dim";
    // Both keys with 8 px around them at scale 2.
    GuiRig::saveScreenshot (b.createComponentSnapshot (b.getFactoryButton().getBounds().getUnion (b.getUserButton().getBounds()).expanded (8),
                                                       true, 2.0f),
                            "preset-browser-origin-keys");
}

TEST_F (Browser, KeysOfTheKeyRow)
{
    items = { factory ("F1", "Mix Bus"), user ("U1") };
    current = "F:F1";
    keepOpen = true;
    auto& b = open();
    EXPECT_TRUE (b.getKeepOpenButton().active);
    EXPECT_FALSE (b.getDeleteButton().isEnabled()) << "a factory preset is never deleted";
    EXPECT_TRUE (b.getLoadButton().isEnabled());

    b.getLoadButton().onClick();
    EXPECT_EQ (loads, juce::StringArray ("F1"));
    EXPECT_EQ (closes, 1) << "LOAD closes whatever keep-open says";

    // The key writes through setKeepOpen, and its active state follows the stored value.
    b.getKeepOpenButton().onClick();
    EXPECT_FALSE (keepOpen);
    EXPECT_FALSE (b.getKeepOpenButton().active);
    b.getKeepOpenButton().onClick();
    EXPECT_TRUE (keepOpen);
    EXPECT_TRUE (b.getKeepOpenButton().active);

    b.getSaveAsButton().onClick();
    EXPECT_EQ (saveAsCalls, 1);
    // With a factory selection DELETE opens no dialog at all.
    b.getDeleteButton().onClick();
    EXPECT_EQ (modalAlert(), nullptr) << "DELETE with a factory preset asks nothing";

    EXPECT_EQ (b.getDeleteButton().getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("DELETE \xc2\xb7 Move the selected user preset to the trash.")));
}

//==============================================================================
TEST_F (Browser, RowMenus)
{
    items = { factory ("Init", "Init"), factory ("Glue", "Mix Bus"), factory ("Old", "Mix Bus", -1, {}, {}, true), user ("Mine") };
    favourites = { "F:Glue" };
    auto& b = open();
    // Init gets no Hide entry; other factory rows add a separator and Hide or Unhide by their
    // hidden flag; a user row adds edit, rename, delete and reveal but no Hide; the favourite
    // entry follows the favourites list.
    const struct { size_t item; juce::StringArray texts; } table[] = {
        { 0, { "[Init]", "Load", "Add to favourites" } },
        { 1, { "[Glue]", "Load", "Remove from favourites", "---", "Hide" } },
        { 2, { "[Old]", "Load", "Add to favourites", "---", "Unhide" } },
        { 3, { "[Mine]", "Load", "Add to favourites", "---", "Edit category / tags...", "Rename...", "Delete...", "Show in folder" } },
    };
    for (const auto& row : table)
        EXPECT_EQ (textsOf (rowsOf (b.rowMenu (items[row.item]))), row.texts) << row.item;

    // Without editMeta, reveal and setHidden their entries go, and a factory row loses the
    // separator that only introduced Hide.
    auto bare = callbacks();
    bare.editMeta = nullptr;
    bare.reveal = nullptr;
    bare.setHidden = nullptr;
    PresetBrowser plain (std::move (bare));
    EXPECT_EQ (textsOf (rowsOf (plain.rowMenu (items[3]))), juce::StringArray ("[Mine]", "Load", "Add to favourites", "---", "Rename...", "Delete..."));
    EXPECT_EQ (textsOf (rowsOf (plain.rowMenu (items[1]))), juce::StringArray ("[Glue]", "Load", "Remove from favourites"));

    // Each row's own action.
    auto glue = rowsOf (b.rowMenu (items[1]));
    glue[1].action();
    EXPECT_EQ (loads, juce::StringArray ("Glue"));
    EXPECT_EQ (closes, 0) << "the menu's Load keeps the list open";
    glue[2].action();
    EXPECT_TRUE (favourites.isEmpty());
    glue[4].action();
    EXPECT_EQ (hiddenCalls, juce::StringArray ("Glue+"));
    rowsOf (b.rowMenu (items[2]))[4].action();
    EXPECT_EQ (hiddenCalls, juce::StringArray ("Glue+", "Old-"));

    // Actions taken from a browser that is later destroyed do nothing when run.
    auto mine = rowsOf (b.rowMenu (items[3]));
    browser.reset();
    mine[1].action(); // the browser is gone: nothing happens
    mine[2].action();
    EXPECT_EQ (loads.size(), 1);
    EXPECT_TRUE (favourites.isEmpty());
}

TEST_F (Browser, DeleteDialog)
{
    // Rows: the answer, whether the browser is destroyed before answering, whether remove should
    // be called, and whether the store then fails. Return is not bound to Delete, so it leaves the
    // dialog open.
    const struct { const char* answer; bool browserGone; bool deletes; bool fails = false; } table[] = {
        { "escape", false, false }, { "Cancel", false, false }, { "return", false, false },
        { "Delete", false, true }, { "Delete", true, false }, { "Delete", false, true, true },
    };
    for (const auto& row : table)
    {
        items = { factory ("F1", "Mix Bus"), user ("Bass") };
        removed.clear();
        removeFails = row.fails;
        current = "U:Bass";
        // Asks to delete the user item Bass, which opens the confirmation.
        open().remove (items[1]);
        auto* alert = modalAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Delete preset");
        EXPECT_EQ (alertMessage (*alert), "Delete preset. Move \"Bass\" to the trash?") << "title and message";
        if (row.browserGone)
            browser.reset();
        const juce::Component::SafePointer<juce::Component> shown (alert);
        // Every answer but Return should close the dialog.
        const bool answerCloses = juce::String (row.answer) != "return";
        if (juce::String (row.answer) == "escape")
            pressKey (*alert, juce::KeyPress::escapeKey);
        else if (! answerCloses)
            pressKey (*alert, juce::KeyPress::returnKey); // Delete has no key: nothing is deleted
        else
            alertButton (*alert, row.answer)->triggerClick();
        // A closing answer gets the long limit for its posted callback; for Return the dialog
        // should stay, so the wait is kept short.
        pumpUntilDeleted (shown, answerCloses ? 10000 : 300);
        if (row.fails)
        {
            // A delete that fails says so, over the list that still holds the preset.
            auto* notice = modalAlert();
            ASSERT_NE (notice, nullptr) << "a failed delete is said";
            EXPECT_EQ (alertMessage (*notice),
                       "Delete preset. \"Bass\" could be neither moved to the trash nor deleted; it is still in your presets.");
            const juce::Component::SafePointer<juce::Component> said (notice);
            pressKey (*notice, juce::KeyPress::returnKey);
            pumpUntilDeleted (said);
        }
        // Ends whatever is still modal, the unanswered dialog of the Return row, so the next row
        // starts clean.
        if (modalAlert() != nullptr)
            modalAlert()->exitModalState (0);
        ASSERT_TRUE (pumpUntilDeleted (shown));

        EXPECT_EQ (removed.size(), row.deletes ? 1 : 0) << row.answer;
        if (browser != nullptr)
        {
            // Only a delete that succeeded leaves one row and no selection; otherwise Bass stays
            // selected and LOAD stays enabled.
            const bool gone = row.deletes && ! row.fails;
            EXPECT_EQ (rows().size(), gone ? 1 : 2);
            EXPECT_EQ (browser->getLoadButton().isEnabled(), ! gone);
        }
    }
}

TEST_F (Browser, RenameDialog)
{
    // Rows: typed text, answer, store refusal, browser destroyed first, expected rename record,
    // expected selected key. Surrounding spaces are trimmed, an unchanged or blank name calls no
    // rename, and a refusal keeps the old key.
    const struct { const char* typed; const char* answer; bool refuse, browserGone; const char* called; const char* selected; } table[] = {
        { "  Bass 2  ", "return", false, false, "Bass>Bass 2", "U:Bass 2" },
        { "Bass 2", "Rename", false, false, "Bass>Bass 2", "U:Bass 2" },
        { "Bass 2", "Rename", true, false, "Bass>Bass 2", "U:Bass" },
        { "Bass", "Rename", false, false, "", "U:Bass" },
        { "   ", "return", false, false, "", "U:Bass" },
        { "Bass 2", "escape", false, false, "", "U:Bass" },
        { "Bass 2", "Cancel", false, false, "", "U:Bass" },
        { "Bass 2", "Rename", false, true, "", "" },
    };
    for (const auto& row : table)
    {
        items = { user ("Bass"), user ("Other") };
        renames.clear();
        renameRefuses = row.refuse;
        current = "U:Bass";
        open().rename (items[0]);
        auto* alert = modalAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Rename preset");
        ASSERT_NE (alert->getTextEditor ("name"), nullptr);
        // The field starts with the current name.
        EXPECT_EQ (alert->getTextEditorContents ("name"), "Bass");
        alert->getTextEditor ("name")->setText (row.typed);
        if (row.browserGone)
            browser.reset();
        const juce::Component::SafePointer<juce::Component> shown (alert);
        if (juce::String (row.answer) == "return")
            pressKey (*alert, juce::KeyPress::returnKey);
        else if (juce::String (row.answer) == "escape")
            pressKey (*alert, juce::KeyPress::escapeKey);
        else
            alertButton (*alert, row.answer)->triggerClick();
        pumpUntilDeleted (shown);
        if (row.refuse)
        {
            // The store's reason, over the list that already shows the old name again.
            auto* notice = modalAlert();
            ASSERT_NE (notice, nullptr) << "a refused name is said so";
            EXPECT_EQ (alertMessage (*notice), "Rename preset. \"Bass 2\" is taken.");
            EXPECT_EQ (rows()[0], "Bass");
            const juce::Component::SafePointer<juce::Component> said (notice);
            pressKey (*notice, juce::KeyPress::returnKey);
            pumpUntilDeleted (said);
        }
        ASSERT_EQ (modalAlert(), nullptr);

        EXPECT_EQ (renames.joinIntoString ("|"), row.called) << row.typed << " " << row.answer;
        if (browser != nullptr)
        {
            EXPECT_EQ (browser->getSelectedKey(), row.selected);
            // Bass sorts first under either name, so row 0 shows whichever name the store now
            // holds.
            EXPECT_EQ (rows()[0], row.refuse || juce::String (row.called).isEmpty() ? "Bass" : "Bass 2") << "refreshed";
            EXPECT_NE (browser->selectedItem(), nullptr);
        }
    }
}

TEST_F (Browser, BadTextsAndStaleKeysPaintWithoutFault)
{
    // Oversized name, category, description and tags, a user name with non-ASCII text, quotes,
    // control characters and a tab, and an empty name; favourites and recent hold stale, empty and
    // malformed keys.
    items = { factory (juce::String::repeatedString ("Very long name ", 60), juce::String::repeatedString ("cat", 200), -1,
                       juce::String::repeatedString (juce::CharPointer_UTF8 ("desc \xe2\x86\x92 "), 2000),
                       { juce::String::repeatedString ("t", 400), "  ", "\"q\"" }),
              user (juce::String (juce::CharPointer_UTF8 ("\xc3\x9c\x62\x65r \xe2\x98\x85 \xe6\xbc\xa2\xe5\xad\x97 \"quoted\" \x01\x07 tab\there"))),
              user ("") };
    items[1].summary = juce::String::repeatedString ("LOW +1.0 \xc2\xb7 ", 100);
    items[1].chip = juce::String::repeatedString ("HOT", 40);
    favourites = { "U:Gone", "F:Gone", "", "garbage" };
    recent = { "U:Gone", "", "F:" };
    current = "F:" + items[0].name;
    auto& b = open();
    // Every search against every chip must still paint.
    for (const auto* search : { "", "#", "                    ", "\"", "\xe6\xbc\xa2" })
    {
        b.getSearchBox().setText (juce::CharPointer_UTF8 (search), true);
        for (const auto* chip : { "All", "Favourites", "Recent", "User" })
        {
            b.setFilter (chip);
            EXPECT_FALSE (render().isNull());
        }
    }
    // A 1000-character search matches nothing, and stale keys count zero on both chips.
    b.getSearchBox().setText (juce::String::repeatedString ("x", 1000), true);
    EXPECT_TRUE (rows().isEmpty());
    b.setFilter ("Favourites");
    EXPECT_EQ (b.chipCount ("Favourites"), 0);
    EXPECT_EQ (b.chipCount ("Recent"), 0);
    EXPECT_FALSE (render().isNull());
    // Smaller than the layout needs; painting must still succeed.
    b.setSize (10, 10); // smaller than the layout
    EXPECT_FALSE (render().isNull());
    EXPECT_EQ (b.getTooltip(), "");
}

//==============================================================================
namespace
{
/** The glass card the editor shows the browser on, without the editor behind it. */
struct GlassCard : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        // Dark backdrop, then a rounded card at 86% opacity, then a faint gradient fading to
        // transparent at the card's bottom.
        g.fillAll (juce::Colour (0xff15120f));
        const auto card = getLocalBounds().toFloat();
        g.setColour (juce::Colour (0xff2c2621).withAlpha (0.86f));
        g.fillRoundedRectangle (card, 16.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0ff3dfae), 0.0f, 0.0f, juce::Colour (0x00f3dfae), 0.0f, card.getBottom(), false));
        g.fillRoundedRectangle (card, 16.0f);
    }
};
}

TEST (PresetBrowserScreen, OnARealStore)
{
    const SettingsSandbox sandbox; // the counts below are of this store alone, whatever ran before in this process
    namespace presets = ostival::presets;
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    const auto& factory = presets::factoryPresets();

    const struct { const char* name; const char* category; const char* tags; const char* description; float gain; } own[] = {
        { "Kick Weight", "Drums", "kick, low", "More thump under the beater.", 3.0f },
        { "Vocal Polish", "Vocals", "air, presence", "Air and presence for a lead vocal.", 2.0f },
        { "Tape Glue Bus", "Mix Bus", "glue", "", -1.5f },
    };
    for (const auto& p : own)
    {
        // Sets a1Gain before each save, from the plain value via convertTo0to1, so each user
        // preset stores its own gain.
        processor.parameters.getParameter ("a1Gain")->setValueNotifyingHost (processor.parameters.getParameter ("a1Gain")->convertTo0to1 (p.gain));
        ASSERT_EQ (platform.saveUserPreset (p.name, { p.category, presets::splitTags (p.tags), p.description }, true), presets::SaveStatus::saved);
    }
    // Factory 11 is hidden but the show-hidden setting keeps it listed and flagged; favourites
    // name one factory and one user preset; loading factory 12 makes it current and the only
    // recent entry.
    presets::setHidden (factory[11].name, true);
    presets::setShowHiddenPresets (true);
    presets::setFavourites ({ "F:" + factory[13].name, "U:Vocal Polish" });
    ASSERT_TRUE (platform.loadFactoryPreset (12, true));

    vesk::setAccentColour (juce::Colour (0xffd6a445));
    // The real callbacks over the processor's store, with keep-open and close replaced so no
    // editor is needed.
    auto callbacks = ostival::ui::presetCallbacks (processor);
    callbacks.keepOpen = [] { return false; };
    callbacks.setKeepOpen = [] (bool) {};
    callbacks.close = [] {};

    GlassCard card;
    card.setSize (1180, 560);
    PresetBrowser browser (std::move (callbacks));
    card.addAndMakeVisible (browser);
    browser.setBounds (card.getLocalBounds());

    const auto rows = browser.currentRows();
    ASSERT_GT ((int) rows.size(), 14);
    // The first layout scrolls so the current preset sits at scroll + 2.
    EXPECT_EQ (rows[(size_t) browser.getScroll() + 2].name, factory[12].name) << "the current preset is the third row";
    EXPECT_TRUE (rows[11].hidden);
    EXPECT_EQ (browser.chipCount ("Favourites"), 2);
    EXPECT_EQ (browser.chipCount ("User"), 3);
    EXPECT_EQ (browser.chipCount ("Recent"), 1);

    const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), 1180);
    EXPECT_TRUE (GuiRig::saveScreenshot (image, "preset-browser").existsAsFile());
}

//==============================================================================
namespace
{
/** A settings folder of the test's own, with an editor that opens without an update check or the quick start. */
struct QuietEditorSettings : SettingsSandbox
{
    QuietEditorSettings()
    {
        vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
        vesk::settings::write (vesk::settings::keys::quickStartSeen, true);
    }
};
}

TEST (PresetBrowserInTheEditor, TypeToSearchThenArrowsAndReturnLoadTheMatch)
{
    const QuietEditorSettings settings;
    GuiRig rig;
    auto& editor = rig.openEditor();
    ASSERT_TRUE (GuiRig::bringToFront (rig.window()));
    auto& platform = rig.processor.getPlatform();

    // downs: Down presses after typing; match: index of the expected preset among the matches. The
    // current preset does not match, so one Down selects the first match just as none does.
    const struct { int downs; size_t match; } table[] = { { 0, 0 }, { 1, 0 }, { 2, 1 } };
    for (const auto& row : table)
    {
        editor.showPresetBrowser (true);
        auto* browser = editor.getBrowser();
        ASSERT_NE (browser, nullptr);
        // Keys travel through the window peer, so the list must hold focus before typing.
        ASSERT_TRUE (GuiRig::pumpUntil ([&] { return browser->hasKeyboardFocus (false); })) << "the list has the keys";

        // The first letter goes from the list to the search field, the rest follow it there.
        peerinput::type (*browser, "bus");
        EXPECT_EQ (browser->getSearchBox().getText(), "bus");
        EXPECT_TRUE (browser->getSearchBox().hasKeyboardFocus (false));
        const auto matches = browser->currentRows();
        ASSERT_GT (matches.size(), row.match) << "factory presets for the bus";

        for (int i = 0; i < row.downs; ++i)
            peerinput::key (*browser, juce::KeyPress (juce::KeyPress::downKey));
        // A picture of the second match selected, before Return.
        if (row.downs == 2)
            rig.snapshot ("editor-browser-search");
        peerinput::key (*browser, juce::KeyPress (juce::KeyPress::returnKey));
        const auto wanted = matches[row.match].name;
        EXPECT_TRUE (GuiRig::pumpUntil ([&] { return platform.presetName() == wanted; })) << row.downs << " downs: " << wanted;
        EXPECT_TRUE (GuiRig::pumpUntil ([&] { return editor.getBrowser() == nullptr; })) << "Return loads and closes";
        // Back to Init so each row opens on the same state.
        platform.loadInit();
    }
}

TEST (PresetBrowserInTheEditor, ARefusedRenameSaysWhyAndKeepsTheName)
{
    const QuietEditorSettings settings;
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    // Two user presets, so renaming one to the other's name is refused.
    for (const auto* name : { "Bass", "Keys" })
        ASSERT_EQ (platform.saveUserPreset (name, { "User", {}, {} }, false), ostival::presets::SaveStatus::saved);
    editor.showPresetBrowser (true);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    browser->setFilter ("User");

    // Both names are refused by the real store, one as taken and one as no valid file name; each
    // reason follows the dialog's title.
    const struct { const char* typed; const char* message; } table[] = {
        { "Keys", "Rename preset. A preset named \"Keys\" exists." },
        { "...", "Rename preset. Please give the preset a name a file can have." },
    };
    for (const auto& row : table)
    {
        const auto bass = browser->currentRows()[0];
        ASSERT_EQ (bass.name, "Bass");
        browser->rename (bass);
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (row.typed);
        const juce::Component::SafePointer<juce::Component> asked (dialog);
        pressKey (*dialog, juce::KeyPress::returnKey);
        pumpUntilDeleted (asked);

        auto* notice = modalAlert();
        ASSERT_NE (notice, nullptr) << row.typed;
        EXPECT_EQ (alertMessage (*notice), row.message);
        EXPECT_EQ (namesOf (browser->currentRows()), juce::StringArray ("Bass", "Keys")) << "the old name stays";
        const juce::Component::SafePointer<juce::Component> said (notice);
        pressKey (*notice, juce::KeyPress::returnKey);
        pumpUntilDeleted (said);
    }
    // The refusals left the file for Bass in place.
    EXPECT_TRUE (ostival::presets::userPresetFile ("Bass").existsAsFile());
}

TEST (PresetBrowserInTheEditor, ADamagedUserPresetIsSteppedOverAndLoggedOnce)
{
    const QuietEditorSettings settings;
    const LogSandbox log;
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    ASSERT_EQ (platform.saveUserPreset ("Good A", { "User", {}, {} }, false), ostival::presets::SaveStatus::saved);
    // A user preset file cut off mid-attribute, so it cannot be read; it sorts after Good A.
    ASSERT_TRUE (ostival::presets::userPresetFile ("Zz bad").replaceWithText ("<QUARELPRESET a1Gain=\"3"));
    // Start from Init so the steps below wrap at both ends.
    platform.loadInit();

    // The arrows of the top bar, as the window system delivers a click.
    const auto press = [&editor] (vesk::TopBar::Key key)
    {
        auto& button = editor.getTopBar().getKey (key);
        peerinput::press (button, button.getLocalBounds().toFloat().getCentre());
    };
    const auto& lastFactory = ostival::presets::factoryPresets().back().name;
    const struct { vesk::TopBar::Key key; juce::String lands; } steps[] = {
        { vesk::TopBar::previous, "Good A" },   // from Init round the end, past Zz bad
        { vesk::TopBar::previous, lastFactory },
        { vesk::TopBar::next, "Good A" },
        { vesk::TopBar::next, "Init" },         // past Zz bad, round to the start
    };
    for (const auto& step : steps)
    {
        press (step.key);
        EXPECT_TRUE (GuiRig::pumpUntil ([&] { return platform.presetName() == step.lands; }))
            << "wanted " << step.lands << ", on " << platform.presetName();
    }

    // Only log lines about preset files count; other log output is ignored.
    const auto presetLines = [&log]
    {
        juce::StringArray lines;
        for (const auto& line : log.messages())
            if (line.startsWith ("Preset file"))
                lines.add (line);
        return lines;
    };
    const juce::StringArray told ("Preset file skipped: Zz bad.quarel (it is not a QUAREL preset, or it is damaged or cut short)");
    EXPECT_EQ (presetLines(), told) << "once, for four steps over it";

    // The browser leaves the file out; the log says why, once, however often the list is read.
    editor.showPresetBrowser (true);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    // The User chip lists only Good A; the two refreshes read the folder again without adding a
    // log line.
    browser->setFilter ("User");
    EXPECT_EQ (namesOf (browser->currentRows()), juce::StringArray ("Good A"));
    browser->refresh();
    browser->refresh();
    EXPECT_EQ (presetLines(), told) << "stepping over it told it already";
}
