/*
 * Tests the right-click menu the editor builds for one control. Each menu is read through JUCE's
 * item iterator into plain Row records, so the tests compare text, ticks, enabled state and
 * actions without opening a window. `choose` runs a row's action directly, the way a click would.
 * The MIDI rows are checked against the platform's midiLearn map, which `sendController` feeds a
 * controller message. The value rows are checked against the gesture counts that GestureLog keeps
 * for the processor.
 */
#include "GestureLog.h"
#include "GuiRig.h"
#include "editor/ControlHelp.h"
#include "editor/ControlMenu.h"
#include "vesk/ui/MenuItems.h"

#include <gtest/gtest.h>

namespace
{
// One menu item reduced to what the tests check: its label, the shortcut text on its right, and
// its flags.
struct Row
{
    juce::String text, right;
    // `header` is set for either kind of header: JUCE's own section header or an item that
    // vesk::isHeader recognises, so both menu styles pass the same checks.
    bool ticked = false, enabled = true, separator = false, header = false, hasAction = false;
};

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The iterator also walks into submenus, so rows from any submenu would appear here in
        // order; the casts turn the std::function action into a plain "has one" flag.
        rows.push_back ({ item.text, item.shortcutKeyDescription, item.isTicked, item.isEnabled, item.isSeparator, item.isSectionHeader || vesk::isHeader (item),
                          (bool) item.action });
    }
    return rows;
}

juce::StringArray textsOf (const std::vector<Row>& rows)
{
    juce::StringArray texts;
    for (const auto& row : rows)
        texts.add (row.separator ? juce::String ("--") : row.text);
    return texts;
}

/** Runs the action of the row with that text. */
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // Only the first row with that exact text and an action runs; a disabled help line with the
    // same text would be skipped because it has no action.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
            return it.getItem().action();
    // Records a failure but lets the test go on, so one missing row does not hide later checks.
    ADD_FAILURE() << "no row " << text;
}

void sendController (QuarelProcessor& processor, int cc, int value)
{
    juce::MidiBuffer midi;
    // Controller change on MIDI channel 1 at sample offset 0, handed straight to the learn map
    // rather than through the audio callback.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
    processor.getPlatform().midiLearn.handleMidi (midi);
}

// UTF-8 bytes appended to "Type a value", so the expected row text must match the menu's exact
// character and not three dots.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
}

TEST (ControlMenu, ValueRowsByKind)
{
    GuiRig rig;
    auto& editor = rig.openEditor();

    const struct { const char* id; juce::StringArray values; juce::String ticked; } table[] = {
        { "a1Gain", { "Default (0.0 dB)", "Type a value" + ellipsis }, "" },
        { "autoGain", { "Off", "On" }, "Off" },
        { "iron", { "Clean", "Iron", "Hot" }, "Iron" },
    };
    for (const auto& row : table)
    {
        const auto rows = rowsOf (editor.buildControlMenu (row.id));
        // Four rows is the smallest valid menu: a header, one value row, a separator and the help
        // line. a1Gain, for example, gives header, two values, separator, "MIDI learn", separator
        // and help, which is 7 rows.
        ASSERT_GE (rows.size(), 4u) << row.id;
        EXPECT_TRUE (rows[0].header) << row.id;
        EXPECT_EQ (rows[0].text, rig.parameter (row.id).getName (40));

        juce::StringArray values;
        // Value rows run from just after the header up to the first separator.
        for (size_t i = 1; i < rows.size() && ! rows[i].separator; ++i)
        {
            values.add (rows[i].text);
            // Only the row whose text equals the table's `ticked` is ticked; a1Gain has "" there,
            // so none of its rows is ticked.
            EXPECT_EQ (rows[i].ticked, rows[i].text == row.ticked) << row.id << " " << rows[i].text;
            EXPECT_TRUE (rows[i].hasAction);
        }
        EXPECT_EQ (values, row.values) << row.id;
        if (juce::String (row.id) == "a1Gain")
        {
            // Only the default row shows the double-click hint on its right; the text-entry row
            // has nothing there.
            EXPECT_EQ (rows[1].right, "Dbl-click");
            EXPECT_EQ (rows[2].right, "");
        }
        for (const auto& r : rows)
            EXPECT_FALSE (r.text.containsIgnoreCase ("default") && ! r.text.startsWith ("Default (")) << "no default mark: " << r.text;

        const auto help = controlHelp (row.id);
        ASSERT_TRUE (help.isNotEmpty()) << row.id;
        // The help text is the last row, disabled and without an action, with a separator just
        // above it.
        EXPECT_TRUE (rows[rows.size() - 2].separator);
        EXPECT_EQ (rows.back().text, help);
        EXPECT_FALSE (rows.back().enabled);
        EXPECT_FALSE (rows.back().hasAction);
    }

    // An ID the editor does not know yields no rows, not a header-only menu.
    EXPECT_TRUE (rowsOf (editor.buildControlMenu ("nope")).empty()) << "an unknown ID gives an empty menu";
    EXPECT_FALSE (hasRows (editor.buildControlMenu ("nope")));
    editor.showControlMenu ("nope"); // nothing is shown
    GuiRig::pump (100);
    // dismissAllActiveMenus returns false when no menu was active, which proves showControlMenu
    // opened nothing.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu was opened";
}

TEST (ControlMenu, MidiRowsFollowTheMap)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& midi = rig.processor.getPlatform().midiLearn;

    for (const auto* id : { "a1Gain", "autoGain", "iron" })
    {
        // Builds the menu again on each call, so it reflects the learn map as it is now, and
        // returns only the MIDI section: the rows between the first separator and the separator
        // before the help line.
        const auto tail = [&]
        {
            auto texts = textsOf (rowsOf (editor.buildControlMenu (id)));
            const auto at = texts.indexOf ("--");
            auto after = juce::StringArray (texts.begin() + at + 1, texts.size() - at - 1);
            // Removes the second separator and the help line after it, leaving the MIDI rows
            // alone.
            after.removeRange (after.indexOf ("--"), 2); // the help line
            return after;
        };

        EXPECT_EQ (tail(), juce::StringArray ("MIDI learn")) << id << " unmapped";

        choose (editor.buildControlMenu (id), "MIDI learn");
        EXPECT_EQ (midi.learnTargetId(), id);
        EXPECT_EQ (tail(), juce::StringArray ("Cancel MIDI learn")) << id << " armed";

        // With learn armed for `id`, controller 7 becomes its mapping; the value 64 does not
        // affect which CC is taken.
        sendController (rig.processor, 7, 64);
        EXPECT_EQ (midi.ccFor (id), 7);
        EXPECT_EQ (tail(), juce::StringArray ("MIDI learn (now CC 7)", "Clear MIDI (CC 7)")) << id << " on CC 7";

        choose (editor.buildControlMenu (id), "MIDI learn (now CC 7)");
        // Choosing "learn" again while mapped arms learn without dropping the existing CC 7
        // mapping, so both the cancel row and the clear row show.
        EXPECT_EQ (tail(), juce::StringArray ("Cancel MIDI learn", "Clear MIDI (CC 7)")) << id << " mapped and armed again";
        choose (editor.buildControlMenu (id), "Cancel MIDI learn");
        EXPECT_EQ (midi.learnTargetId(), "");

        choose (editor.buildControlMenu (id), "Clear MIDI (CC 7)");
        EXPECT_EQ (midi.ccFor (id), -1);
        EXPECT_EQ (tail(), juce::StringArray ("MIDI learn")) << id << " cleared";
    }

    // A MIDI row chosen after the editor closed does nothing.
    const auto menu = editor.buildControlMenu ("drive");
    // The menu built before closing keeps its actions, so choosing from it afterwards still runs
    // code, and learn must stay unarmed.
    rig.closeEditor();
    choose (menu, "MIDI learn");
    EXPECT_EQ (midi.learnTargetId(), "");
}

TEST (ControlMenu, EachValueRowIsOneGesture)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    GestureLog gestures (rig.processor);

    const struct { const char* id; const char* row; float plain; } table[] = {
        { "autoGain", "On", 1.0f }, { "autoGain", "Off", 0.0f }, { "iron", "Hot", 2.0f }, { "iron", "Clean", 0.0f },
    };
    for (const auto& row : table)
    {
        auto& parameter = rig.parameter (row.id);
        const auto index = parameter.getParameterIndex();
        // Counts are cumulative across rows, so each row is measured against the count before its
        // own choice.
        const auto before = gestures.begins[index];
        choose (editor.buildControlMenu (row.id), row.row);
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), row.plain) << row.id << " " << row.row;
        // Exactly one begin per chosen row, and every begin is matched by an end.
        EXPECT_EQ (gestures.begins[index] - before, 1) << row.id << " " << row.row;
        EXPECT_EQ (gestures.ends[index], gestures.begins[index]);
    }

    rig.set ("a1Gain", 7.5f);
    auto& gain = rig.parameter ("a1Gain");
    choose (editor.buildControlMenu ("a1Gain"), "Default (0.0 dB)");
    EXPECT_FLOAT_EQ (gain.convertFrom0to1 (gain.getValue()), 0.0f);
    // An absolute count: the earlier rig.set must not have begun a gesture on a1Gain, and choosing
    // the default row adds exactly one.
    EXPECT_EQ (gestures.begins[gain.getParameterIndex()], 1);

    // Runs the text-entry row and lets queued messages run for 30 ms; nothing is asserted after
    // this, so the row only has to run without failing the test.
    choose (editor.buildControlMenu ("a1Gain"), "Type a value" + ellipsis);
    GuiRig::pump (30);
}
