/*
 * GUI tests that drive the editor's preset saving through simulated clicks and keys, then check
 * the files on disk and the platform's current preset. The cases are SAVE, SAVE AS, the replace
 * question, error notices, the edit-metadata plate and an open browser. The fixture builds a
 * private settings folder, opens the editor through GuiRig and provides helpers that find the open
 * plate, wait for alerts, answer them and read stored preset records. Most steps finish on the
 * message loop, so each test pumps it until the file, plate or alert shows the expected state
 * before checking.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "PeerInput.h"
#include "../unit/FullDisk.h"
#include "../unit/SettingsSandbox.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/PresetBrowser.h"
#include "vesk/ui/PresetMetaPlate.h"

#include <gtest/gtest.h>

namespace
{
using ostival::PresetSource;
using ostival::presets::SaveStatus;
using vesk::PresetMetaPlate;
using vesk::TopBar;

/** A settings folder of this test's own, with an editor that opens without a check or the quick start. */
struct QuietSettings : SettingsSandbox
{
    // Runs before GuiRig is built, because PresetSave declares settings ahead of rig, so the
    // editor reads these values when it opens.
    QuietSettings()
    {
        vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
        vesk::settings::write (vesk::settings::keys::quickStartSeen, true);
    }
};

class PresetSave : public ::testing::Test
{
protected:
    QuietSettings settings;
    GuiRig rig;
    // Members initialise in declaration order, so openEditor runs only after the settings are
    // written and the rig exists.
    QuarelEditor& editor { rig.openEditor() };
    ostival::Platform& platform { rig.processor.getPlatform() };

    /** The plate open over the editor's view, or null. */
    PresetMetaPlate* plate() const
    {
        // Only direct children of the view are searched, and a plate that reports isClosing counts
        // as gone, so a wait for plate() == nullptr can finish while a dismissed plate is still
        // winding down.
        for (auto* child : editor.getView().getChildren())
            if (auto* p = dynamic_cast<PresetMetaPlate*> (child); p != nullptr && ! p->isClosing())
                return p;
        return nullptr;
    }

    PresetMetaPlate* waitForPlate() const
    {
        // The result of pumpUntil is not checked here: on timeout the second plate() call returns
        // null, and the caller's ASSERT_NE reports it.
        GuiRig::pumpUntil ([this] { return plate() != nullptr; });
        return plate();
    }

    juce::AlertWindow* waitForAlert() const
    {
        // As in waitForPlate, a timeout shows up as a null return rather than a failure here.
        GuiRig::pumpUntil ([] { return modalAlert() != nullptr; });
        return modalAlert();
    }

    /** A click on a top-bar key, as the window system delivers it. */
    void press (TopBar::Key key)
    {
        auto& button = editor.getTopBar().getKey (key);
        // Aiming at the centre of the key's own bounds keeps the click inside the button whatever
        // size the layout gives it.
        peerinput::press (button, button.getLocalBounds().toFloat().getCentre());
    }

    /** Types a name over the proposed one (the plate opens with it selected) and presses Return. */
    void saveAs (PresetMetaPlate& p, const juce::String& name)
    {
        peerinput::type (p, name);
        peerinput::key (p, juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Waits until the alert's posted button click and modal callback have run: JUCE deletes it after them.
    static void answer (juce::AlertWindow& alert, int keyCode)
    {
        const juce::Component::SafePointer<juce::Component> shown (&alert);
        // The call goes through a Component reference, so it has public access while virtual
        // dispatch still reaches the alert's own key handling; the tests send Escape to cancel and
        // Return for the first button.
        static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (keyCode));
        // The SafePointer turns null once JUCE deletes the alert, which is what pumpUntilDeleted
        // watches for.
        EXPECT_TRUE (pumpUntilDeleted (shown)) << "the alert closes";
    }

    static std::optional<ostival::presets::PresetRecord> stored (const juce::String& name)
    {
        // Reads straight from the user preset file that the name maps to, so the checks see what
        // is on disk, not what the platform holds in memory.
        return ostival::presets::readPresetFile (ostival::presets::userPresetFile (name));
    }

    static double storedGain (const juce::String& name)
    {
        const auto record = stored (name);
        // -100 can never match a gain these tests set (they use 1 to 9), so a missing record fails
        // any equality check on the stored gain.
        return record.has_value() ? (double) record->values["a1Gain"] : -100.0;
    }

    void expectCurrent (const juce::String& name, PresetSource source) const
    {
        // Compares the platform's current preset, name and source, with the name or source the
        // test expects after the save flow.
        const auto identity = platform.presetIdentity();
        EXPECT_EQ (identity.name, name);
        EXPECT_EQ (identity.source, source);
    }
};
}

TEST_F (PresetSave, SaveOnInitNamesANewUserPreset)
{
    rig.set ("a1Gain", 5.0f);
    press (TopBar::save);
    // The editor starts on the factory Init preset, so SAVE has no user file to overwrite and
    // opens the naming plate instead.
    auto* p = waitForPlate();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTitle(), "Save preset");
    EXPECT_TRUE (p->isNewPreset());
    EXPECT_EQ (p->getNameBox().getText(), "My preset");
    EXPECT_EQ (p->collectValues().category, "User");
    EXPECT_TRUE (p->getNameBox().hasKeyboardFocus (false));

    saveAs (*p, "Warm Bus");
    // The file is written after the plate's submit is handled on the message loop, so the test
    // polls for it.
    ASSERT_TRUE (GuiRig::pumpUntil ([] { return stored ("Warm Bus").has_value(); }));
    EXPECT_EQ (storedGain ("Warm Bus"), 5.0);
    EXPECT_EQ (stored ("Warm Bus")->meta.category, "User");
    expectCurrent ("Warm Bus", PresetSource::user);
    EXPECT_EQ (plate(), nullptr);
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST_F (PresetSave, SaveOnAUserPresetOverwritesItsValuesOnly)
{
    // Metadata is category, tags and description, which the later SAVE must leave as they are.
    ASSERT_EQ (platform.saveUserPreset ("Bass", { "Bass", { "sub", "warm" }, "Deep." }, false), SaveStatus::saved);
    rig.set ("a1Gain", 7.0f);
    press (TopBar::save);
    // On a readable user preset, SAVE writes straight away with no plate, so the test waits for
    // the new gain to reach the file.
    ASSERT_TRUE (GuiRig::pumpUntil ([] { return storedGain ("Bass") == 7.0; }));
    const auto record = stored ("Bass");
    EXPECT_EQ (record->meta.category, "Bass");
    EXPECT_EQ (record->meta.tags, (juce::StringArray { "sub", "warm" }));
    EXPECT_EQ (record->meta.description, "Deep.");
    EXPECT_EQ (plate(), nullptr) << "no plate and no question";
    EXPECT_EQ (modalAlert(), nullptr);
    expectCurrent ("Bass", PresetSource::user);

    // A file that can no longer be read is not written over blindly: the plate asks for a name.
    const auto file = ostival::presets::userPresetFile ("Bass");
    // After this, readPresetFile has no record to return, and SAVE must fall back to asking for a
    // name.
    file.replaceWithText ("not a preset");
    press (TopBar::save);
    auto* p = waitForPlate();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTitle(), "Save preset");
    EXPECT_EQ (p->getNameBox().getText(), "Bass");
    // Escape dismisses the plate without saving, so the unreadable text must still be in the file
    // afterwards.
    peerinput::key (*p, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (GuiRig::pumpUntil ([this] { return plate() == nullptr; }));
    EXPECT_EQ (file.loadFileAsString(), "not a preset");
}

TEST_F (PresetSave, SaveAsOntoATakenNameAsksBeforeReplacing)
{
    rig.set ("a1Gain", 1.0f);
    ASSERT_EQ (platform.saveUserPreset ("Bass", { "Bass", {}, "Old." }, false), SaveStatus::saved);
    // Back on factory Init, SAVE AS starts from a new name rather than the current user preset.
    platform.loadInit();
    rig.set ("a1Gain", 6.0f);

    // The first pass cancels and checks that the old file survives, then the second pass replaces
    // it; this order lets a single Bass file serve both passes.
    const struct { int key; bool replaced; } answers[] = { { juce::KeyPress::escapeKey, false }, { juce::KeyPress::returnKey, true } };
    for (const auto& a : answers)
    {
        press (TopBar::saveAs);
        auto* p = waitForPlate();
        ASSERT_NE (p, nullptr);
        // Leading spaces and a trailing dot are stripped: "  Bass." becomes "Bass", as the
        // question's text shows, so it collides with the existing file.
        saveAs (*p, "  Bass.");
        auto* question = waitForAlert();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getDescription(), "Save preset. A preset named \"Bass\" exists. Replace it?");
        EXPECT_EQ (alertButtons (*question), (juce::StringArray { "REPLACE", "CANCEL" }));
        answer (*question, a.key);
        if (! a.replaced)
        {
            auto* back = waitForPlate();
            ASSERT_NE (back, nullptr) << "CANCEL brings the plate back";
            // CANCEL on the question returns to the plate, which must itself be cancelled before
            // the next pass opens a new one.
            peerinput::press (*back, back->cancelBounds().getCentre());
            GuiRig::pumpUntil ([this] { return plate() == nullptr; });
        }

        EXPECT_EQ (storedGain ("Bass"), a.replaced ? 6.0 : 1.0);
        // A replacement takes the plate's metadata, whose description is empty, so "Old." is gone
        // only in the replaced case.
        EXPECT_EQ (stored ("Bass")->meta.description, a.replaced ? "" : "Old.");
        expectCurrent (a.replaced ? "Bass" : "Init", a.replaced ? PresetSource::user : PresetSource::factory);
    }
    // Replacing writes over the same file instead of adding a second one.
    EXPECT_EQ (ostival::presets::listUserPresetFiles().size(), 1);

    // The question goes with the editor, unanswered: nothing is replaced.
    rig.set ("a1Gain", 2.0f);
    editor.showSaveAs();
    saveAs (*waitForPlate(), "Bass");
    const juce::Component::SafePointer<juce::Component> question (waitForAlert());
    ASSERT_NE (question, nullptr);
    // Closing the editor deletes the pending question, so its SafePointer reads null straight
    // away.
    rig.closeEditor();
    EXPECT_EQ (question, nullptr);
    // Extra pumping gives any late callback time to run; the stored gain must still be 6 from the
    // second pass, not 2.
    GuiRig::pump (200);
    EXPECT_EQ (storedGain ("Bass"), 6.0);
}

TEST_F (PresetSave, NamesNoFileCanHaveAndAnUnwritableFolderAreReported)
{
    const auto folder = ostival::presets::presetsFolder();
    // "..." and "con" are names the save rejects as file names; the last row puts a plain file
    // where the presets folder should be, so any write fails.
    const struct { const char* name; bool folderIsAFile; const char* message; } table[] = {
        { "...", false, "Please give the preset a name a file can have." },
        { "con", false, "Please give the preset a name a file can have." },
        { "Fine", true, "The preset could not be saved: the presets folder is not writable." },
    };
    for (const auto& row : table)
    {
        if (row.folderIsAFile)
            folder.replaceWithText ("a file where the folder should be");
        editor.showSaveAs();
        auto* p = waitForPlate();
        ASSERT_NE (p, nullptr) << row.name;
        saveAs (*p, row.name);
        auto* notice = waitForAlert();
        ASSERT_NE (notice, nullptr) << row.name;
        // Every notice starts with the plug-in name, followed by the reason.
        EXPECT_EQ (notice->getDescription(), juce::String ("QUAREL EQ. ") + row.message);
        answer (*notice, juce::KeyPress::returnKey);
        EXPECT_EQ (modalAlert(), nullptr);
        auto* back = waitForPlate();
        ASSERT_NE (back, nullptr) << "the plate comes back after the message";
        peerinput::press (*back, back->cancelBounds().getCentre());
        GuiRig::pumpUntil ([this] { return plate() == nullptr; });
        // Neither a rejected name nor a failed write may leave a preset file behind, and the
        // current preset stays factory Init.
        EXPECT_TRUE (ostival::presets::listUserPresetFiles().isEmpty()) << row.name;
        expectCurrent ("Init", PresetSource::factory);
    }
    // The failed save did not replace the file standing in the folder's place.
    EXPECT_EQ (folder.loadFileAsString(), "a file where the folder should be");
}

TEST_F (PresetSave, AFullDiskIsSaidSo)
{
    const auto folder = ostival::presets::presetsFolder();
    const FullDiskAt disk (folder, 2);
    // Without a mounted small file system there is no way to make the folder full, so the test is
    // skipped.
    if (! disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs root or CAP_SYS_ADMIN";

    rig.set ("a1Gain", 3.0f);
    ASSERT_EQ (platform.saveUserPreset ("Bass", { "Bass", {}, "Deep." }, false), SaveStatus::saved);
    // The Bass file was written before the disk filled, so it holds gain 3 and "Deep." for the
    // final checks.
    ASSERT_TRUE (disk.fill());
    rig.set ("a1Gain", 7.0f);

    // SAVE over the current user preset, then SAVE AS under a new name: both find no room.
    const juce::String message = "QUAREL EQ. The preset could not be saved: the disk is full.";
    press (TopBar::save);
    auto* notice = waitForAlert();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getDescription(), message);
    GuiRig::saveScreenshot (notice->createComponentSnapshot (notice->getLocalBounds()), "preset-save-disk-full");
    answer (*notice, juce::KeyPress::returnKey);
    // SAVE failed over a known user preset, so no plate opens after the notice.
    EXPECT_EQ (plate(), nullptr) << "SAVE asks for no name";

    editor.showSaveAs();
    auto* p = waitForPlate();
    ASSERT_NE (p, nullptr);
    saveAs (*p, "Lead");
    notice = waitForAlert();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getDescription(), message);
    answer (*notice, juce::KeyPress::returnKey);
    auto* back = waitForPlate();
    ASSERT_NE (back, nullptr) << "the plate comes back with the name typed";
    // After the notice the plate returns with the typed name, so the user can retry or pick
    // another name.
    EXPECT_EQ (back->getNameBox().getText(), "Lead");
    peerinput::press (*back, back->cancelBounds().getCentre());
    GuiRig::pumpUntil ([this] { return plate() == nullptr; });

    // The SAVE key of the "Edit preset" plate writes the file too.
    editor.showEditMeta ("Bass");
    p = waitForPlate();
    ASSERT_NE (p, nullptr);
    peerinput::type (*p, " And round.");
    peerinput::key (*p, juce::KeyPress (juce::KeyPress::returnKey));
    notice = waitForAlert();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getDescription(), message);
    answer (*notice, juce::KeyPress::returnKey);

    // None of the three failed writes changed or truncated the stored record.
    EXPECT_EQ (stored ("Bass")->meta.description, "Deep.");
    EXPECT_EQ (storedGain ("Bass"), 3.0) << "the stored preset stays whole";
    EXPECT_EQ (ostival::presets::listUserPresetFiles().size(), 1);
    expectCurrent ("Bass", PresetSource::user);
}

TEST_F (PresetSave, ARefusedSaveAsBringsBackEverythingTyped)
{
    ASSERT_EQ (platform.saveUserPreset ("Bass", { "Bass", {}, "Old." }, false), SaveStatus::saved);
    platform.loadInit();

    const struct { const char* name; int answerKey; const char* why; } table[] = {
        { "Bass", juce::KeyPress::escapeKey, "CANCEL on the replace question" },
        { "con", juce::KeyPress::returnKey, "OK on a name no file can have" },
    };
    for (const auto& row : table)
    {
        editor.showSaveAs();
        auto* p = waitForPlate();
        ASSERT_NE (p, nullptr);
        // Setting fields directly instead of typing keeps the form contents exact for the
        // comparisons after the alert.
        p->getNameBox().setText (row.name, false);
        p->selectCategory (4);
        p->addTags ("warm, air");
        p->getDescriptionBox().setText ("Round low end for the bus", false);
        p->submit();

        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr) << row.why;
        // Escape answers the replace question with CANCEL; Return confirms the bad-name notice;
        // both lead back to the plate.
        answer (*alert, row.answerKey);
        auto* back = waitForPlate();
        ASSERT_NE (back, nullptr) << row.why;
        // The returned plate must still be a new-preset plate with every field as typed, not a
        // reset form.
        EXPECT_TRUE (back->isNewPreset());
        EXPECT_EQ (back->getNameBox().getText(), row.name) << row.why;
        EXPECT_EQ (back->getCategoryIndex(), 4) << row.why;
        EXPECT_EQ (back->getTags(), (juce::StringArray { "warm", "air" })) << row.why;
        EXPECT_EQ (back->getDescriptionBox().getText(), "Round low end for the bus") << row.why;
        rig.snapshot ("preset-plate-typed-again");

        // The form is as good as new: a free name saves what was typed.
        const auto category = back->getOptions().categories[4];
        back->getNameBox().setText ("Round Bass", false);
        back->submit();
        GuiRig::pumpUntil ([this] { return plate() == nullptr; });
        const auto saved = stored ("Round Bass");
        ASSERT_TRUE (saved.has_value()) << row.why;
        EXPECT_EQ (saved->meta.category, category);
        EXPECT_EQ (saved->meta.tags, (juce::StringArray { "warm", "air" }));
        EXPECT_EQ (saved->meta.description, "Round low end for the bus");
        // Deleting the file lets the next row save "Round Bass" again without a replace question.
        EXPECT_TRUE (platform.deleteUserPreset ("Round Bass"));
    }
    EXPECT_EQ (stored ("Bass")->meta.description, "Old.") << "the refused name's file is untouched";
}

TEST_F (PresetSave, EditingMetadataKeepsTheNameAndTheValues)
{
    rig.set ("a1Gain", 2.0f);
    ASSERT_EQ (platform.saveUserPreset ("Bass", { "Bass", { "sub" }, "Deep." }, false), SaveStatus::saved);
    rig.set ("a1Gain", 9.0f);

    // No file exists under this name, so no plate may open.
    editor.showEditMeta ("Missing");
    GuiRig::pump (60);
    EXPECT_EQ (plate(), nullptr) << "no file, no plate";

    editor.showEditMeta ("Bass");
    auto* p = waitForPlate();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTitle(), "Edit preset");
    EXPECT_FALSE (p->isNewPreset());
    EXPECT_TRUE (p->getNameBox().isReadOnly());
    EXPECT_EQ (p->collectValues().category, "Bass");
    // The description box has focus, so typed text is appended to the existing "Deep.".
    EXPECT_TRUE (p->getDescriptionBox().hasKeyboardFocus (false));

    peerinput::type (*p, " And round.");
    peerinput::press (*p, p->addChipBounds().getCentre());
    // "#Round; Sub" parses to round and sub; sub is already a tag, so the result is sub, round
    // with no duplicate.
    peerinput::type (*p, "#Round; Sub");
    peerinput::key (*p, juce::KeyPress (juce::KeyPress::returnKey)); // takes the typed tags
    // The name box is read-only to the user, but setText can still change it; the save must keep
    // the preset's own name regardless.
    p->getNameBox().setText ("Other", false); // whatever the field shows, the preset keeps its name
    peerinput::key (*p, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (GuiRig::pumpUntil ([] { return stored ("Bass")->meta.tags.contains ("round"); }));

    const auto record = stored ("Bass");
    EXPECT_EQ (record->name, "Bass");
    EXPECT_EQ (record->meta.description, "Deep. And round.");
    EXPECT_EQ (record->meta.tags, (juce::StringArray { "sub", "round" }));
    // The live gain is 9 but the file keeps 2, because editing metadata does not write the current
    // values.
    EXPECT_EQ (storedGain ("Bass"), 2.0) << "only the metadata is written";
    EXPECT_EQ (ostival::presets::listUserPresetFiles().size(), 1);
    EXPECT_EQ (modalAlert(), nullptr);

    // The file went away while the plate was open: the edit is not lost in silence.
    editor.showEditMeta ("Bass");
    p = waitForPlate();
    ASSERT_NE (p, nullptr);
    // With the file removed under the open plate, the save has nothing to update and must report a
    // failure.
    ostival::presets::userPresetFile ("Bass").deleteFile();
    peerinput::key (*p, juce::KeyPress (juce::KeyPress::returnKey));
    auto* notice = waitForAlert();
    ASSERT_NE (notice, nullptr);
    // A missing file is reported with the same unwritable-folder message, and no new file is
    // created.
    EXPECT_EQ (notice->getDescription(), "QUAREL EQ. The preset could not be saved: the presets folder is not writable.");
    answer (*notice, juce::KeyPress::returnKey);
    EXPECT_TRUE (ostival::presets::listUserPresetFiles().isEmpty());
}

TEST_F (PresetSave, AnOpenBrowserFollowsSaveAndEdit)
{
    // The Bass row's chip tracks the stored "iron" value: 0 shows CLEAN, and after 2 is saved it
    // shows HOT.
    rig.set ("iron", 0.0f);
    ASSERT_EQ (platform.saveUserPreset ("Bass", {}, false), SaveStatus::saved);
    editor.showPresetBrowser (true);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    // Rereads the browser's items on each call, and returns a default item when the Bass key is
    // absent, so a wait never reads a stale row.
    const auto row = [browser]
    {
        for (const auto& item : browser->getItems())
            if (item.key() == "U:Bass")
                return item;
        return vesk::PresetBrowserItem();
    };
    ASSERT_EQ (row().chip, "CLEAN");

    rig.set ("iron", 2.0f);
    editor.quickSavePreset();
    EXPECT_TRUE (GuiRig::pumpUntil ([&] { return row().chip == "HOT"; }));

    editor.showEditMeta ("Bass");
    auto* p = waitForPlate();
    ASSERT_NE (p, nullptr);
    peerinput::type (*p, "Deep.");
    peerinput::key (*p, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (GuiRig::pumpUntil ([&] { return row().description == "Deep."; }));
    // The browser must update in place; a new browser object would show the edit only by being
    // rebuilt.
    EXPECT_EQ (editor.getBrowser(), browser) << "refreshed, not reopened";
}

TEST_F (PresetSave, PlateOffersTheFactoryCategoriesAndTags)
{
    // The options must be the same for a new preset and for an edit.
    for (const bool edit : { false, true })
    {
        if (edit)
        {
            ASSERT_EQ (platform.saveUserPreset ("Bass", {}, false), SaveStatus::saved);
            editor.showEditMeta ("Bass");
        }
        else
        {
            editor.showSaveAs();
        }
        auto* p = waitForPlate();
        ASSERT_NE (p, nullptr);
        const auto& options = p->getOptions();
        EXPECT_EQ (options.categories, (juce::StringArray { "User", "Mix Bus", "Mastering", "Vocals", "Drums", "Bass", "Instruments" }));
        EXPECT_TRUE (options.knownTags.contains ("default") && options.knownTags.contains ("init"));
        // Each neighbour must compare strictly less, which proves the list is sorted with no
        // duplicates.
        for (int i = 1; i < options.knownTags.size(); ++i)
            EXPECT_LT (options.knownTags[i - 1].compare (options.knownTags[i]), 0) << "sorted, each once";
        ASSERT_TRUE ((bool) options.tagParser);
        // The parser strips "#", lower-cases, splits on ";" and "," and drops repeats, so "#Warm;
        // dark,warm" gives warm, dark.
        EXPECT_EQ (options.tagParser ("#Warm; dark,warm"), (juce::StringArray { "warm", "dark" })) << "the store's own tag rule";
        // The plate must be gone before the next pass, so that waitForPlate finds the new plate
        // and not this one.
        p->close();
        GuiRig::pumpUntil ([this] { return plate() == nullptr; });
    }
}

TEST_F (PresetSave, Screenshot)
{
    platform.loadFactoryPreset (3, false);
    // Pumping lets the preset load and the editor repaint before SAVE AS opens the plate over it.
    GuiRig::pump (100);
    press (TopBar::saveAs);
    ASSERT_NE (waitForPlate(), nullptr);
    // The plate is drawn after more pumping, so the snapshot shows it fully laid out.
    GuiRig::pump (100);
    EXPECT_TRUE (rig.snapshot ("editor-save-as").existsAsFile());
}
