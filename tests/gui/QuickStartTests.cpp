/*
 * Exercises the quick-start panel: a grid of preset tiles, a start key, a browse key and a
 * show-at-startup toggle, each of which drives one of the callbacks the panel is given.
 * Table-driven cases check arrow-key movement, the Return key and clamping of the initial
 * selection without any window. Later cases put the panel in an editor opened by GuiRig and send
 * it mouse and key events through peerinput. Calls records every callback as a line of text, so a
 * case can compare the whole order of events, and SettingsSandbox keeps the startup-setting cases
 * off the real settings file.
 */
#include "GuiRig.h"
#include "PeerInput.h"
#include "../unit/SettingsSandbox.h"

#include "ostival/ui/QuickStartPanel.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetRows.h"
#include "vesk/settings/SettingsKeys.h"
#include "editor/QuarelEditor.h"
#include "vesk/ui/GlassOverlay.h"

#include <gtest/gtest.h>

using ostival::ui::QuickStartPanel;

namespace
{
// Builds n tiles with preset names "Preset 0" to "Preset n-1", so a logged start names the index
// of the tile that was started; n of 0 gives an empty list.
std::vector<QuickStartPanel::Tile> tiles (int n)
{
    std::vector<QuickStartPanel::Tile> list;
    for (int i = 0; i < n; ++i)
        list.push_back ({ "Tile " + juce::String (i), "What it does", "LOW +1.0", "Preset " + juce::String (i) });
    return list;
}

/** What the callbacks saw, in order. */
struct Calls
{
    // Returns callbacks that log start, browse, close and the toggle's new state, with the fourth
    // slot left empty. Each lambda captures this, so the Calls object must outlive any panel given
    // these callbacks, and the panel keeps writing to this object's log rather than to any copy of
    // it.
    QuickStartPanel::Callbacks callbacks()
    {
        return { [this] (const juce::String& name) { log.add ("start " + name); },
                 [this] { log.add ("browse"); },
                 [this] { log.add ("close"); },
                 {},
                 [this] (bool on) { log.add (on ? "show on" : "show off"); } };
    }
    // Holds one entry per callback in call order; cases compare the array as a whole, so a missing
    // call and an extra call both fail.
    juce::StringArray log;
};
}

TEST (QuickStart, ArrowKeysWalkTheGrid)
{
    // The expected moves fit stepping one tile across and three tiles up or down, wrapping modulo
    // the tile count: from tile 4 of 5, down gives (4 + 3) mod 5 = 2, and from tile 0 of 6, up
    // gives (0 - 3) mod 6 = 3. With one tile every move lands back on 0.
    const struct { int tiles, from; int keyCode; int to; } table[] = {
        { 6, 0, juce::KeyPress::rightKey, 1 }, { 6, 0, juce::KeyPress::leftKey, 5 }, { 6, 0, juce::KeyPress::upKey, 3 },
        { 6, 0, juce::KeyPress::downKey, 3 },  { 6, 3, juce::KeyPress::downKey, 0 }, { 5, 4, juce::KeyPress::downKey, 2 },
        { 6, 5, juce::KeyPress::rightKey, 0 }, { 1, 0, juce::KeyPress::downKey, 0 },
    };
    for (const auto& row : table)
    {
        // A fresh panel is built for each row, so no row can affect the next.
        QuickStartPanel panel (tiles (row.tiles), row.from, {}, nullptr);
        // Every plain arrow key is consumed, even when the selection ends where it started.
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress (row.keyCode)));
        EXPECT_EQ (panel.getSelected(), row.to) << row.tiles << " tiles from " << row.from;
    }

    QuickStartPanel panel (tiles (6), 0, {}, nullptr);
    // An arrow with Ctrl, Shift or Alt, or a plain letter, is not consumed and leaves the
    // selection on tile 0.
    for (const auto mods : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, mods, 0)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_EQ (panel.getSelected(), 0);

    // With no tiles the initial 3 cannot be kept: the selection reads 0 and arrows are not
    // consumed.
    QuickStartPanel empty ({}, 3, {}, nullptr);
    EXPECT_FALSE (empty.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (empty.getSelected(), 0);
}

TEST (QuickStart, StartAlwaysCloses)
{
    // An initial selection outside the tiles is clamped, so 99 of 6 tiles starts Preset 5 and -3
    // starts Preset 0. With no tiles nothing is started, but close still runs.
    const struct { int tiles, initial; juce::StringArray log; } table[] = {
        { 6, 2, { "start Preset 2", "close" } }, { 6, 99, { "start Preset 5", "close" } },
        { 6, -3, { "start Preset 0", "close" } }, { 0, 0, { "close" } },
    };
    for (const auto& row : table)
    {
        Calls calls;
        QuickStartPanel panel (tiles (row.tiles), row.initial, calls.callbacks(), nullptr);
        // Return is consumed only when there are tiles. With none it falls through, so the row
        // calls startSelected directly to reach the close-only path.
        EXPECT_EQ (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)), row.tiles > 0);
        if (row.tiles == 0)
            panel.startSelected();
        EXPECT_EQ (calls.log, row.log) << row.initial;
    }

    Calls calls;
    QuickStartPanel panel (tiles (6), 0, calls.callbacks(), nullptr);
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0)))
        << "Ctrl+Return goes on to the editor";
    // The modified Return neither started nor closed anything.
    EXPECT_TRUE (calls.log.isEmpty());

    // A panel whose callbacks are all empty must get through startSelected; the case passes if the
    // call returns.
    QuickStartPanel bare (tiles (2), 0, {}, nullptr);
    bare.startSelected(); // every callback empty
}

TEST (QuickStart, MouseAndKeysInAWindow)
{
    // Opens a real editor window, so the panel receives events through a peer rather than through
    // direct calls.
    GuiRig rig;
    auto& editor = rig.openEditor();
    Calls calls;
    QuickStartPanel panel (tiles (6), 0, calls.callbacks(), nullptr);
    editor.getView().addAndMakeVisible (panel);
    // The panel sits 100 pixels down in the editor's view, and the pump lets the window lay it out
    // before any event is sent.
    panel.setTopLeftPosition (0, 100);
    GuiRig::pump (50);

    // Tile 4 is the middle tile of the second row, spanning x 382 to 716 and y 258 to 386.
    EXPECT_EQ (QuickStartPanel::tileBounds (4), juce::Rectangle<int> (382, 258, 334, 128));
    // The start key ends 30 units short of the panel's 1100-unit right edge and 20 above its
    // 470-unit bottom; the browse key sits 12 units to its left.
    EXPECT_EQ (panel.getStartKey().getBounds(), juce::Rectangle<int> (960, 412, 110, 38));
    EXPECT_EQ (panel.getBrowseKey().getBounds(), juce::Rectangle<int> (796, 412, 152, 38));
    EXPECT_TRUE (panel.getStartKey().primary);
    EXPECT_FALSE (panel.getBrowseKey().primary);

    // x 400 lies inside the second column, which begins at 382; x 370 lies in the gap before it.
    peerinput::hover (panel, { 400.0f, 130.0f });
    EXPECT_EQ (panel.getSelected(), 1);
    peerinput::hover (panel, { 370.0f, 130.0f });
    EXPECT_EQ (panel.getSelected(), 1) << "moving off the tiles changes nothing";
    peerinput::press (panel, { 370.0f, 130.0f });
    EXPECT_EQ (panel.getSelected(), 1) << "a press in the gap keeps the selection";
    // (40, 300) lies in the first column of the second row, which is tile 3.
    peerinput::press (panel, { 40.0f, 300.0f });
    EXPECT_EQ (panel.getSelected(), 3);

    // A double click on a tile starts it; one outside the tiles does nothing.
    peerinput::doubleClick (panel, { 800.0f, 300.0f });
    // (800, 300) is in the third column of the second row, so the double click selects tile 5,
    // starts it and then closes.
    EXPECT_EQ (calls.log, juce::StringArray ("start Preset 5", "close"));
    calls.log.clear();
    peerinput::doubleClick (panel, { 370.0f, 50.0f });
    EXPECT_TRUE (calls.log.isEmpty());

    // The three presses come in order: browse, then the toggle, which turns off because no
    // showAtStartup slot was given, then start, which starts tile 5, still selected from the
    // double click.
    peerinput::press (panel, panel.getBrowseKey().getBounds().getCentre().toFloat());
    peerinput::press (panel, panel.getStartupToggle().getBounds().getCentre().toFloat());
    peerinput::press (panel, panel.getStartKey().getBounds().getCentre().toFloat());
    EXPECT_EQ (calls.log, juce::StringArray ("browse", "show off", "start Preset 5", "close"))
        << "the toggle starts ticked when nobody answers";

    // A key goes to the focused component, and the window only takes the focus once the window system has given
    // it, later on a busy display.
    ASSERT_TRUE (GuiRig::pumpUntil ([&] {
        // grabKeyboardFocus is repeated on every pump until hasKeyboardFocus reports it, giving up
        // after 5000 ms.
        panel.grabKeyboardFocus();
        return panel.hasKeyboardFocus (false);
    }, 5000));
    // Left moves the selection from tile 5 to tile 4.
    EXPECT_TRUE (peerinput::key (panel, juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (panel.getSelected(), 4);
}

TEST (QuickStart, ToggleStartsFromTheCallback)
{
    // Both stored values are tried, which shows that the toggle follows the callback and not a
    // fixed default.
    for (const bool stored : { false, true })
    {
        QuickStartPanel::Callbacks callbacks;
        callbacks.showAtStartup = [stored] { return stored; };
        QuickStartPanel panel (tiles (6), 0, std::move (callbacks), nullptr);
        EXPECT_EQ (panel.getStartupToggle().getToggleState(), stored);
        // The panel has a fixed 1100 by 470 size whatever the callbacks are.
        EXPECT_EQ (panel.getWidth(), 1100);
        EXPECT_EQ (panel.getHeight(), 470);
    }
}

TEST (QuickStart, ToggleKeepsTheStartupSetting)
{
    // Sends settings to a sandboxed file, which is read back below through settingsFile().
    SettingsSandbox sandbox;
    const auto key = vesk::settings::keys::quickStartAtStartup;
    // The order matters. The first pass starts from the default (off) and writes 1; the second
    // starts from that stored 1, so the toggle reads ticked, and then writes 0. The toggle
    // therefore starts at the opposite of clickTo on each pass.
    for (const bool clickTo : { true, false })
    {
        QuickStartPanel::Callbacks callbacks;
        // Fills the callbacks so that the toggle reads and writes the quickStartAtStartup setting.
        QuickStartPanel::bindStartupSetting (callbacks);
        QuickStartPanel panel (tiles (6), 0, std::move (callbacks), nullptr);
        EXPECT_EQ (panel.getStartupToggle().getToggleState(), ! clickTo) << "off by default, then what was stored";
        panel.getStartupToggle().triggerClick(); // posted
        // The click arrives asynchronously, so the pump runs until the toggle has flipped.
        GuiRig::pumpUntil ([&] { return panel.getStartupToggle().getToggleState() == clickTo; });
        // Parses the settings file and reads the val attribute of the entry named by the key,
        // expecting "1" or "0" without waiting for any later save.
        EXPECT_EQ (juce::XmlDocument::parse (sandbox.settingsFile())->getChildByAttribute ("name", key)->getStringAttribute ("val"),
                   clickTo ? "1" : "0") << "on disk at once";
    }
}

TEST (QuickStart, Screenshot)
{
    GuiRig rig;
    auto& editor = rig.openEditor();

    // The factory's quick-start presets with their summaries, as the editor shows them.
    const auto entries = ostival::presets::presetEntries (rig.processor.parameters);
    // Keeps only factory entries whose name equals a tile's preset name, in tile order; a user
    // preset with the same name is skipped.
    std::vector<QuickStartPanel::Tile> list;
    for (const auto& tile : ostival::presets::quickStartTiles())
        for (const auto& entry : entries)
            if (! entry.isUser && entry.name == tile.presetName)
                list.push_back ({ tile.title, tile.description, ostival::presets::presetSummary (entry), tile.presetName });
    // Six tiles are expected, so a renamed or missing factory preset fails here instead of
    // producing a short grid.
    ASSERT_EQ (list.size(), 6u);

    // The overlay takes ownership of the panel and is given its 1100 by 470 size and an empty
    // callback.
    auto overlay = std::make_unique<vesk::GlassOverlay> (editor.getView(),
                                                         std::make_unique<QuickStartPanel> (std::move (list), 1, QuickStartPanel::Callbacks {}, nullptr),
                                                         juce::Point<int> { 1100, 470 }, std::function<void()> {});
    editor.getView().addAndMakeVisible (*overlay);
    overlay->setBounds (editor.getView().getLocalBounds());
    GuiRig::pump (100);
    // Only checks that the snapshot file was written; the image itself is not compared.
    EXPECT_TRUE (rig.snapshot ("quick-start").existsAsFile());
}

TEST (QuickStart, EveryTextIsWholeAndReadableAtEachSize)
{
    // The smallest text height, in screen pixels, that still reads at a glance.
    constexpr float readablePixels = 9.0f;
    // Built from UTF-8 bytes so that it matches the ellipsis character a truncating draw would
    // append.
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    // Each scale gets fresh settings and a fresh rig, so nothing carries over from one size to the
    // next.
    for (const auto scale : { 0.75f, 1.0f, 2.0f })
    {
        const SettingsSandbox settings;
        // This is written before the rig opens its editor, so the editor starts with the
        // quick-start already marked as seen; the panel is then shown explicitly.
        vesk::settings::write (vesk::settings::keys::quickStartSeen, true);
        GuiRig rig (scale);
        auto& editor = rig.openEditor();
        editor.showQuickStart (true);
        auto* panel = editor.getQuickStart();
        ASSERT_NE (panel, nullptr);
        GuiRig::pump (100);
        rig.snapshot ("quick-start-" + juce::String (juce::roundToInt (scale * 100.0f)));

        // Everything the panel is drawn at, on screen: the editor's scale and the overlay's.
        const auto onScreen = juce::Component::getApproximateScaleFactorForComponent (panel);
        // The panel's on-screen factor is the editor's scale times the overlay's own, so at scale
        // 0.75 a text must be at least 9 / (0.75 x overlay scale) units high to pass.
        EXPECT_NEAR (onScreen, scale * QuarelEditor::overlayScale ({ 1100, 470 }), 0.01f);

        const auto runs = panel->textRuns();
        juce::StringArray shown;
        for (const auto& run : runs)
        {
            shown.add (run.text);
            // Height is checked in screen pixels, while width is compared in the panel's own
            // units, because both the font and the run's area are in panel units.
            EXPECT_GE (run.font.getHeight() * onScreen, readablePixels) << run.text << " at " << scale;
            EXPECT_LE (run.font.getStringWidthFloat (run.text), run.area.getWidth()) << run.text << ": drawn whole";
            EXPECT_FALSE (run.text.endsWith (ellipsis) || run.text.endsWith ("...")) << run.text;
        }
        const auto all = shown.joinIntoString (" ");
        // Each description must appear whole in the space-joined text, so a description split into
        // runs at a space still matches.
        for (const auto& tile : ostival::presets::quickStartTiles())
            EXPECT_TRUE (all.contains (tile.description)) << "shown whole: " << tile.description;

        // The texts JUCE and the kit draw for the panel: the keys' labels and the toggle's.
        for (auto* key : { &panel->getStartKey(), &panel->getBrowseKey() })
            EXPECT_GE (key->textSize * onScreen, readablePixels) << key->getButtonText();
        // For example, a 24-unit-high toggle gives 18, which is capped to 15.
        const auto toggleText = juce::jmin (15.0f, (float) panel->getStartupToggle().getHeight() * 0.75f); // LookAndFeel_V4's toggle font
        EXPECT_GE (toggleText * onScreen, readablePixels);
    }
}
