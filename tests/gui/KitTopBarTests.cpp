/*
 * Tests TopBar on its own, without an editor: where its keys sit and which tooltips they carry at
 * widths 1000 and 1100, that each key calls its callback, how the slot keys and the copy key's
 * label change, how mouse releases are routed to the name field or the badge, and that its
 * background is rebuilt only when scale or width changes. Clicks are posted and the copied label
 * is timed, so those tests run the message loop with GuiRig::pump or pumpUntil before checking.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "vesk/ui/SymbolText.h"
#include "vesk/ui/TopBar.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
// The tips are stored as escaped UTF-8 bytes, so they must be decoded as UTF-8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (TopBar, KeysSitAtTheirPlacesAtBothWidths)
{
    TopBar bar ("QUAREL EQ");
    // A new bar is already 1000 by 40 before any parent sizes it.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1000, 40)) << "its own size before the editor lays it out";

    // Each rectangle is the key's bounds at width 1100; the tips are compared after decoding.
    const struct { TopBar::Key key; juce::Rectangle<int> at1100; const char* tip; } table[] = {
        { TopBar::previous, { 114, 8, 22, 23 }, "PRESETS \xc2\xb7 Click the name for the list; the arrows step through." },
        { TopBar::next, { 424, 8, 22, 23 }, "PRESETS \xc2\xb7 Click the name for the list; the arrows step through." },
        { TopBar::loadDefault, { 452, 8, 24, 23 }, "LOAD DEFAULT \xc2\xb7 Back to the default preset." },
        { TopBar::save, { 482, 8, 40, 23 }, "SAVE \xc2\xb7 Save over your user preset, or as a new one." },
        { TopBar::saveAs, { 528, 8, 54, 23 }, "SAVE AS \xc2\xb7 Save the current settings as a new user preset." },
        { TopBar::undo, { 588, 8, 28, 24 }, "UNDO \xc2\xb7 Undo the last change (Ctrl+Z)." },
        { TopBar::redo, { 622, 8, 28, 24 }, "REDO \xc2\xb7 Redo the last undone change (Ctrl+Y)." },
        { TopBar::slotA, { 939, 8, 24, 23 }, "A \xc2\xb7 Settings slot A. Click to switch." },
        { TopBar::slotB, { 969, 8, 24, 23 }, "B \xc2\xb7 Settings slot B. Click to switch." },
        { TopBar::copy, { 999, 8, 52, 23 }, "COPY \xc2\xb7 Copy the current settings to the other slot." },
        { TopBar::menu, { 1059, 7, 29, 25 },
          "MENU \xc2\xb7 Window size, preset files, sound settings, MIDI learn, tooltips, updates and help." },
    };
    for (const auto width : { 1000, 1100 })
    {
        bar.setSize (width, 40);
        for (const auto& row : table)
        {
            auto expected = row.at1100;
            // Keys from slotA on in the enum sit at the right and follow the right edge, so at
            // width 1000 they are 100 further left, e.g. slotA from x 939 to 839, while the preset
            // and undo keys keep their place.
            if (row.key >= TopBar::slotA && width == 1000)
                expected = expected.translated (-100, 0);
            EXPECT_EQ (bar.getKey (row.key).getBounds(), expected) << width << " " << bar.getKey (row.key).getName();
            EXPECT_EQ (bar.getKey (row.key).getTooltip(), utf8 (row.tip));
        }
    }
    // menuKey must return the same object as getKey with menu, not a copy.
    EXPECT_EQ (&bar.menuKey(), &bar.getKey (TopBar::menu));
}

TEST (TopBar, KeysCallTheirCallbacksAndSymbolsComeFromTheSymbolFace)
{
    TopBar bar ("QUAREL EQ");
    // With no callback set, clicking every key must do nothing; the pump lets any posted click
    // run.
    for (int i = 0; i < TopBar::keyCount; ++i)
        bar.getKey ((TopBar::Key) i).triggerClick(); // every callback empty: nothing happens
    GuiRig::pump (100);

    std::map<juce::String, int> calls;
    // count makes, for a name, a callback that increments calls[name]; calls is captured by
    // reference and outlives every click in the test.
    const auto count = [&calls] (const char* what) { return [&calls, what] { ++calls[what]; }; };
    bar.onPrev = count ("prev");
    bar.onNext = count ("next");
    bar.onInit = count ("init");
    bar.onSave = count ("save");
    bar.onSaveAs = count ("saveAs");
    bar.onUndo = count ("undo");
    bar.onRedo = count ("redo");
    bar.onCopy = count ("copy");
    bar.onMenu = count ("menu");
    // onSlot gets the slot index, so slot A and slot B are counted as slot0 and slot1.
    bar.onSlot = [&calls] (int slot) { ++calls["slot" + juce::String (slot)]; };
    for (int i = 0; i < TopBar::keyCount; ++i)
        bar.getKey ((TopBar::Key) i).triggerClick(); // posted
    const std::map<juce::String, int> expected { { "prev", 1 }, { "next", 1 }, { "init", 1 }, { "save", 1 }, { "saveAs", 1 }, { "undo", 1 },
                                                 { "redo", 1 }, { "copy", 1 }, { "menu", 1 }, { "slot0", 1 }, { "slot1", 1 } };
    // The wait ends when all eleven names have arrived; the 30 ms after it let any second call
    // show up as a count of 2.
    GuiRig::pumpUntil ([&] { return calls.size() >= expected.size(); });
    GuiRig::pump (30);
    EXPECT_EQ (calls, expected);
    // slotA starts toggled on, and clicks leave both slot states as they were.
    EXPECT_TRUE (bar.getKey (TopBar::slotA).getToggleState()) << "a click does not toggle a slot key: only setSlot does";
    EXPECT_FALSE (bar.getKey (TopBar::slotB).getToggleState());

    // Only the first character of each decoded string is checked against symbolFont.
    for (const auto* glyph : { "\xe2\x80\xb9", "\xe2\x80\xba", "\xe2\x9f\xb2", "\xe2\x86\xb6", "\xe2\x86\xb7", "\xe2\x98\xb0", "\xe2\x86\x92" })
        EXPECT_FALSE (lacksGlyph (symbolFont (15.0f), utf8 (glyph)[0])) << glyph;

    // setUndoRedo takes the undo state, then the redo state, and enables each key to match.
    bar.setUndoRedo (false, true);
    EXPECT_FALSE (bar.getKey (TopBar::undo).isEnabled());
    EXPECT_TRUE (bar.getKey (TopBar::redo).isEnabled());
}

// The copy key shows the direction from the active slot to the other; showCopied replaces that
// with COPIED until its timer ends, after which the latest label returns.
TEST (TopBar, SlotsAndTheCopiedLabel)
{
    const auto aToB = utf8 ("A \xe2\x86\x92 B"), bToA = utf8 ("B \xe2\x86\x92 A");
    // The bar is held by unique_ptr so that it can be destroyed while the COPIED timer is still
    // pending.
    auto bar = std::make_unique<TopBar> ("QUAREL EQ");
    auto& copy = bar->getKey (TopBar::copy);
    EXPECT_EQ (copy.getButtonText(), aToB);

    bar->setSlot (1, bToA);
    EXPECT_FALSE (bar->getKey (TopBar::slotA).getToggleState());
    EXPECT_TRUE (bar->getKey (TopBar::slotB).getToggleState());
    EXPECT_EQ (copy.getButtonText(), bToA);

    bar->setSlot (0, aToB);
    bar->showCopied();
    EXPECT_EQ (copy.getButtonText(), "COPIED");
    bar->setSlot (1, bToA);
    // setSlot during the COPIED period stores its label without showing it yet.
    EXPECT_EQ (copy.getButtonText(), "COPIED") << "kept until the delay ends";
    GuiRig::pump (600);
    // After 600 ms the label is still COPIED, so the delay is longer than that; the wait below
    // then runs until it ends.
    EXPECT_EQ (copy.getButtonText(), "COPIED");
    GuiRig::pumpUntil ([&] { return copy.getButtonText() != "COPIED"; }); // the 900 ms timer
    EXPECT_EQ (copy.getButtonText(), bToA) << "then the label setSlot brought meanwhile";

    bar->showCopied();
    bar.reset();
    // The pump runs any pending reset after the bar is gone; it must find nothing and not touch
    // freed memory.
    GuiRig::pump (1000); // the delayed reset finds no bar and does nothing
}

// A left-button release without a drag calls onPresets inside the name field and onBadge on the
// badge, the badge taking precedence where they overlap; right-button releases, drags and points
// outside call neither. Each row is first sent with both callbacks empty, which must do nothing.
TEST (TopBar, ReleasesInTheNameFieldAndTheBadge)
{
    TopBar bar ("QUAREL EQ");
    bar.setSize (1100, 40);
    int presets = 0, badges = 0;

    for (const auto withBadge : { true, false })
    {
        // An empty badge text removes the badge, and badgeBounds is then empty.
        bar.setBadge (withBadge ? "UPDATE 1.3.0" : "");
        const auto badge = bar.badgeBounds();
        EXPECT_EQ (badge.isEmpty(), ! withBadge);
        // Without a badge, the first row uses (400, 19), which lies in the name field, so that row
        // then expects a preset call instead of a badge call.
        const auto badgeSpot = withBadge ? badge.getCentre() : juce::Point<float> (400.0f, 19.0f);

        // At width 1100 the name field covers x from 200 up to just below 417.9; 141 lies left of
        // it and 417.9 is its excluded right edge.
        const struct { juce::Point<float> at; bool right, dragged; int presets, badges; const char* what; } table[] = {
            { badgeSpot, false, false, withBadge ? 0 : 1, withBadge ? 1 : 0, "the badge wins over the name field" },
            { { 200.0f, 19.0f }, false, false, 1, 0, "the name" },
            { { 200.0f, 19.0f }, true, false, 0, 0, "a right-button release" },
            { { 200.0f, 19.0f }, false, true, 0, 0, "a drag" },
            { { 141.0f, 19.0f }, false, false, 0, 0, "left of the field" },
            { { 417.9f, 19.0f }, false, false, 0, 0, "the field's right edge is outside" },
            { { 700.0f, 19.0f }, false, false, 0, 0, "the empty bar" },
        };
        for (const auto& row : table)
        {
            bar.onPresets = nullptr;
            bar.onBadge = nullptr;
            bar.mouseUp (mouseAt (bar, row.at, row.right, row.dragged)); // empty callbacks: nothing

            // The counters are reset for each row so that each row's expected counts stand alone.
            presets = badges = 0;
            bar.onPresets = [&presets] { ++presets; };
            bar.onBadge = [&badges] { ++badges; };
            bar.mouseUp (mouseAt (bar, row.at, row.right, row.dragged));
            EXPECT_EQ (presets, row.presets) << row.what << (withBadge ? " with a badge" : "");
            EXPECT_EQ (badges, row.badges) << row.what << (withBadge ? " with a badge" : "");
        }
    }
}

// The bar caches its background for one scale: each snapshot at a new scale or width rebuilds it,
// while state changes only repaint over it.
TEST (TopBar, BackgroundIsMadeOncePerScale)
{
    TopBar bar ("QUAREL EQ");
    bar.setSize (1100, 40);
    // Each step holds the total builds expected so far: repeating a scale adds none, changing it
    // adds one, and returning to 1 after 2 adds another, so only the last scale is kept.
    const struct { float scale; int builds; } steps[] = { { 1.0f, 1 }, { 1.0f, 1 }, { 2.0f, 2 }, { 2.0f, 2 }, { 1.0f, 3 } };
    for (const auto& step : steps)
    {
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, step.scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1100 * step.scale));
        EXPECT_EQ (bar.getBackgroundBuilds(), step.builds) << step.scale;
    }
    // Setting the same state twice must also leave the build count alone.
    bar.setState ("Mix Bus Sheen", "FACTORY");
    bar.setState ("Mix Bus Sheen", "FACTORY");
    bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (bar.getBackgroundBuilds(), 3) << "state changes repaint, never remake the background";
    bar.setSize (1000, 40);
    bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    // Resizing to 1000 wide makes the next paint rebuild the background once.
    EXPECT_EQ (bar.getBackgroundBuilds(), 4) << "a new width remakes it";
}
