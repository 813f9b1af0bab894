/*
 * Tests the editor's main menu and its preset-file commands: row order and help tips, ticks for UI
 * size, sound rows that show and set parameters, the MIDI learn sub-menu, settings rows, and load
 * and save with their alerts. Each test opens an editor through GuiRig, finds rows by their text
 * and calls their actions directly without showing the menu, then rebuilds the menu with
 * buildMainMenu to read the new state. Alerts are found as the current modal component and
 * answered with key presses through the support header's helpers.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "presets/PresetFolder.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/TipRow.h"

#include <gtest/gtest.h>

namespace
{
// The load and save row texts end with this single ellipsis character, not three dots.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

/** The first row with that text, in the menu or its sub-menus. */
const juce::PopupMenu::Item* rowOf (const juce::PopupMenu& menu, const juce::String& text)
{
    // With recursion on, a row is visited before its sub-menu, so a text used at two levels, such
    // as Iron, resolves to the upper row; the returned pointer lives only as long as the menu it
    // points into.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

/** The rows of a sub-menu row, one level down. */
juce::StringArray subTexts (const juce::PopupMenu& menu, const juce::String& text)
{
    juce::StringArray texts;
    if (auto* row = rowOf (menu, text); row != nullptr && row->subMenu != nullptr)
        for (juce::PopupMenu::MenuItemIterator it (*row->subMenu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);
    return texts;
}

void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    auto* row = rowOf (menu, text);
    // A fatal assertion in a void helper returns from the helper only; the test goes on with that
    // failure recorded.
    ASSERT_NE (row, nullptr) << text;
    ASSERT_TRUE ((bool) row->action) << text;
    row->action();
}

juce::String tipOf (const juce::PopupMenu::Item& item)
{
    // Only rows built with a TipRow as their custom component carry help; any other row gives an
    // empty string.
    auto* tip = dynamic_cast<vesk::TipRow*> (item.customComponent.get());
    return tip != nullptr ? tip->getTooltip() : juce::String();
}
}

TEST (MainMenu, RowsInOrderWithTheirHelp)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    const auto menu = editor.buildMainMenu();

    juce::StringArray texts;
    // This iterator does not enter sub-menus, so only the top-level rows are listed, with
    // separators as "--".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);
    const juce::StringArray expected {
        "Init preset", "Load preset file" + ellipsis, "Save preset file" + ellipsis, "Open presets folder", "Show hidden presets",
        "Keep preset list open", "--", "UI size", "Tooltips", "--", "SOUND", "Oversampling", "Channel", "Iron", "Phase", "Freq step",
        "Gain step", "Mix", "Match amount", "Auto gain", "True gain", "Delta", "--", "MIDI learn", "--", "Check for updates",
        "Check now", "--", "User manual", "Copy system info", "Open log folder", "About QUAREL EQ",
    };
    EXPECT_EQ (texts, expected);
    EXPECT_EQ (tipOf (*rowOf (menu, "Init preset")),
               juce::String::fromUTF8 ("INIT \xc2\xb7 every musical control back to its default (the session settings stay)"));
    EXPECT_TRUE (tipOf (*rowOf (menu, "Iron")).startsWith ("IRON")) << "the control's own help line";
    EXPECT_EQ (tipOf (*rowOf (menu, "User manual")), juce::String::fromUTF8 ("MANUAL \xc2\xb7 opens the PDF user manual"));
    EXPECT_TRUE (tipOf (*rowOf (menu, "About QUAREL EQ")).startsWith (juce::String::fromUTF8 ("ABOUT \xc2\xb7 ")));
    // OFF follows the update setting the test rig uses.
    EXPECT_EQ (rowOf (menu, "Check for updates")->shortcutKeyDescription, "OFF") << "the tests' setting";
    EXPECT_EQ (subTexts (menu, "Oversampling"), (juce::StringArray { "1x", "2x", "4x" }));
}

// At a scale of 1.1 the size row shows "110 %" and none of the preset sizes is ticked; choosing
// "150 %" must set 1.5, store it with the platform for the host state, and tick that row in a
// newly built menu.
TEST (MainMenu, SizesAreTickedWithinATolerenceAndSetExactly)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    editor.setUiScale (1.1f, false);
    auto menu = editor.buildMainMenu();
    EXPECT_EQ (rowOf (menu, "UI size")->shortcutKeyDescription, "110 %");
    for (const auto* size : { "75 %", "100 %", "125 %", "150 %", "200 %" })
        EXPECT_FALSE (rowOf (menu, size)->isTicked) << size;

    choose (menu, "150 %");
    EXPECT_EQ (editor.getUiScale(), 1.5f);
    EXPECT_EQ (rig.processor.getPlatform().uiSize(), 1.5f) << "stored for the host state";
    EXPECT_TRUE (rowOf (editor.buildMainMenu(), "150 %")->isTicked);
}

TEST (MainMenu, SoundRowsShowAndSetTheirParameters)
{
    GuiRig rig;
    auto& editor = rig.openEditor();

    auto menu = editor.buildMainMenu();
    // Iron is found twice: first the top-level row, then the row of the same name inside its
    // sub-menu, which starts ticked and marked as the default.
    auto* iron = rowOf (*rowOf (menu, "Iron")->subMenu, "Iron");
    ASSERT_NE (iron, nullptr);
    EXPECT_TRUE (iron->isTicked);
    EXPECT_EQ (iron->shortcutKeyDescription, "default");
    choose (*rowOf (menu, "Iron")->subMenu, "Hot");
    EXPECT_EQ (rig.parameter ("iron").getCurrentValueAsText(), "Hot");

    // A mix of 73 matches none of the sub-menu's values, so no row there may be ticked, while the
    // top row shows the parameter's current text.
    rig.set ("mix", 73.0f);
    rig.set ("delta", 1.0f);
    menu = editor.buildMainMenu();
    const auto* mix = rowOf (menu, "Mix");
    EXPECT_EQ (mix->shortcutKeyDescription, rig.parameter ("mix").getCurrentValueAsText());
    for (juce::PopupMenu::MenuItemIterator it (*mix->subMenu); it.next();)
        EXPECT_FALSE (it.getItem().isTicked) << it.getItem().text;
    EXPECT_EQ (rowOf (*mix->subMenu, "100 %")->shortcutKeyDescription, "default");
    choose (*mix->subMenu, "50 %");
    // convertFrom0to1 turns the stored 0..1 value back into the parameter's range, which must be
    // exactly 50.
    EXPECT_FLOAT_EQ (rig.parameter ("mix").convertFrom0to1 (rig.parameter ("mix").getValue()), 50.0f);

    EXPECT_EQ (rowOf (menu, "Delta")->shortcutKeyDescription, "ON");
    // Delta is on, so choosing its row toggles it off, below 0.5 in the 0..1 range.
    choose (menu, "Delta");
    EXPECT_LT (rig.parameter ("delta").getValue(), 0.5f);
    EXPECT_TRUE (rig.processor.getPlatform().canUndo()) << "each row is one gesture: one undo step";
}

TEST (MainMenu, MidiLearnNoneArmedAndMapped)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& map = rig.processor.getPlatform().midiLearn;

    auto menu = editor.buildMainMenu();
    EXPECT_TRUE (rowOf (menu, "MIDI learn")->shortcutKeyDescription.isEmpty());
    EXPECT_EQ (subTexts (menu, "MIDI learn"), (juce::StringArray { "Learn", "--", "No mappings yet", "--", "Clear all" }));
    EXPECT_FALSE (rowOf (menu, "No mappings yet")->isEnabled);
    EXPECT_FALSE (rowOf (menu, "Clear all")->isEnabled);

    // A parameter's row in the Learn sub-menu is named by up to 32 characters of its name;
    // choosing it arms learning for that parameter.
    choose (*rowOf (menu, "Learn")->subMenu, rig.parameter ("drive").getName (32));
    EXPECT_EQ (map.learnTargetId(), "drive");
    menu = editor.buildMainMenu();
    EXPECT_TRUE (rowOf (*rowOf (menu, "Learn")->subMenu, rig.parameter ("drive").getName (32))->isTicked);
    EXPECT_EQ (rowOf (menu, "Cancel learn")->shortcutKeyDescription, rig.parameter ("drive").getName (32));

    juce::MidiBuffer midi;
    // Controller 7 on channel 1 with value 64; handleMidi takes it while learning, and
    // applyPending turns it into a mapping before the menu is rebuilt.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    map.handleMidi (midi);
    map.applyPending();
    menu = editor.buildMainMenu();
    EXPECT_EQ (rowOf (menu, "MIDI learn")->shortcutKeyDescription, "1 CC");
    EXPECT_EQ (rowOf (menu, "Cancel learn"), nullptr);
    // The Forget row joins the controller and the parameter's name with two spaces, and choosing
    // it removes the only mapping.
    const auto forget = "Forget CC 7  " + rig.parameter ("drive").getName (32);
    EXPECT_EQ (subTexts (menu, "MIDI learn"), (juce::StringArray { "Learn", "--", forget, "--", "Clear all" }));
    EXPECT_EQ (rowOf (*rowOf (menu, "Learn")->subMenu, rig.parameter ("drive").getName (32))->shortcutKeyDescription, "CC 7");
    choose (menu, forget);
    EXPECT_TRUE (map.mappings().empty());
}

TEST (MainMenu, SettingsRowsWriteAndTakeEffect)
{
    // The recorder is declared first, so it captures launches for the whole test and is destroyed
    // last, which then refuses all launch requests.
    LaunchRecorder launches;
    GuiRig rig;
    auto& editor = rig.openEditor();
    ASSERT_NE (editor.getTooltipWindow(), nullptr);

    // Choosing Tooltips once removes both tooltip windows and shows OFF; choosing it again brings
    // both back.
    choose (editor.buildMainMenu(), "Tooltips");
    EXPECT_EQ (editor.getTooltipWindow(), nullptr);
    EXPECT_EQ (editor.getMenuTipWindow(), nullptr);
    EXPECT_EQ (rowOf (editor.buildMainMenu(), "Tooltips")->shortcutKeyDescription, "OFF");
    choose (editor.buildMainMenu(), "Tooltips");
    ASSERT_NE (editor.getTooltipWindow(), nullptr);
    EXPECT_NE (editor.getMenuTipWindow(), nullptr);

    // Each row is chosen twice, so the setting ends as it started.
    for (const auto* row : { "Keep preset list open", "Show hidden presets" })
    {
        EXPECT_EQ (rowOf (editor.buildMainMenu(), row)->shortcutKeyDescription, "OFF");
        choose (editor.buildMainMenu(), row);
        EXPECT_EQ (rowOf (editor.buildMainMenu(), row)->shortcutKeyDescription, "ON");
        choose (editor.buildMainMenu(), row);
    }

    const auto presets = ostival::presets::presetsFolder();
    // Deleting the folder first shows that the row creates it before asking the desktop to open
    // it; the recorder must hold exactly one folder request for its full path.
    presets.deleteRecursively();
    choose (editor.buildMainMenu(), "Open presets folder");
    EXPECT_TRUE (presets.isDirectory()) << "made before it is opened";
    ASSERT_EQ (launches.requests.size(), 1u);
    EXPECT_EQ (launches.requests[0].kind, vesk::Launcher::Kind::folder);
    EXPECT_EQ (launches.requests[0].target, presets.getFullPathName());
}

TEST (PresetFileCommands, LoadRefusesWhatIsNoPresetFile)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    // The temporary file is deleted when the test ends.
    const juce::TemporaryFile notPreset (".quarel");
    notPreset.getFile().replaceWithText ("hello");
    // An empty File stands for a cancelled file dialog and must show no alert.
    editor.loadChosenPresetFile (juce::File());
    EXPECT_EQ (modalAlert(), nullptr) << "a cancelled dialog does nothing";
    editor.loadChosenPresetFile (notPreset.getFile());
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "QUAREL EQ. This is not a QUAREL EQ preset file.");
    // The alert must be gone once escape is handled and its callback has run, or the next test
    // would find it still modal.
    EXPECT_TRUE (answerAlert (*alert, juce::KeyPress::escapeKey));
}

TEST (PresetFileCommands, SavingUnderAnAddedExtensionAsksBeforeReplacing)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    const auto folder = juce::File::createTempFile ("files");
    folder.createDirectory();
    const auto bass = folder.getChildFile ("Bass.quarel");
    bass.replaceWithText ("old");

    // Escape cancels and return replaces; the file keeps "old" only when the answer was to cancel.
    const struct { int key; bool replaced; } answers[] = { { juce::KeyPress::escapeKey, false }, { juce::KeyPress::returnKey, true } };
    for (const auto& answer : answers)
    {
        // The name has no extension, so saving adds .quarel, finds Bass.quarel existing and asks
        // before replacing it.
        editor.saveChosenPresetFile (folder.getChildFile ("Bass"));
        auto* question = modalAlert();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (alertButtons (*question), (juce::StringArray { "REPLACE", "CANCEL" }));
        EXPECT_TRUE (question->getDescription().contains ("\"Bass.quarel\" exists. Replace it?"));
        const juce::Component::SafePointer<juce::Component> shown (question);
        static_cast<juce::Component&> (*question).keyPressed (juce::KeyPress (answer.key));
        ASSERT_TRUE (pumpUntilDeleted (shown)) << "the answer and its action run";
        EXPECT_EQ (bass.loadFileAsString() == "old", ! answer.replaced);
    }
    // After the replace the file holds a preset whose text contains the name Bass.
    EXPECT_TRUE (bass.loadFileAsString().contains ("Bass"));

    // No file of that name exists, so the save runs at once without an alert.
    editor.saveChosenPresetFile (folder.getChildFile ("Fresh"));
    EXPECT_EQ (modalAlert(), nullptr) << "a new file needs no question";
    EXPECT_TRUE (folder.getChildFile ("Fresh.quarel").existsAsFile());
    folder.deleteRecursively();
}
