/*
 * Drives saving, loading, stepping, renaming, deleting and re-saving presets through the
 * processor's Platform. Each test checks both the identity the platform reports and the files left
 * in the sandboxed settings folder. Each test gets its own fixture, so each has its own sandbox,
 * processor and preset folder. Order matters throughout: a save or load sets the current identity,
 * and later steps, resaves, renames and deletes act on that identity. The last test needs a small
 * mountable file system and skips itself when it cannot mount one.
 */
#include <gtest/gtest.h>

#include "FullDisk.h"
#include "LogSandbox.h"
#include "PlatformTestSupport.h"
#include "PresetTestSupport.h"
#include "SettingsSandbox.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/ValueRule.h"
#include "vesk/settings/SettingsKeys.h"


using ostival::Platform;
using ostival::PresetSource;
namespace presets = ostival::presets;

namespace
{
// A real processor with its own settings folder; no audio runs, so every posted command runs at once.
class PresetOperations : public ::testing::Test
{
protected:
    // Declared before the processor, so the settings folder exists before the processor is built
    // and is still there when the processor is destroyed; members are built in declaration order
    // and destroyed in reverse.
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    // A reference into the processor; it stays valid because the processor is declared just above
    // and lives as long as the fixture.
    Platform& platform = processor.getPlatform();

    // Builds <sandbox>/Presets/<name>.quarel by hand, with a lower-case extension, so file checks
    // do not depend on the platform's own path logic.
    juce::File presetFile (const juce::String& name) const
    {
        return juce::File (sandbox.folder.getFullPathName() + "/Presets/" + name + ".quarel");
    }

    // Saves with overwrite on, so it also replaces an existing file. A failed ASSERT_EQ here ends
    // only this helper, not the calling test.
    void saveWithGain (const juce::String& name, float gain)
    {
        setPlain (processor, "a1Gain", gain);
        ASSERT_EQ (platform.saveUserPreset (name, {}, true), presets::SaveStatus::saved);
    }

    // Reads the identity once, so name and source come from the same snapshot.
    void expectIdentity (const juce::String& name, PresetSource source)
    {
        const auto identity = platform.presetIdentity();
        EXPECT_EQ (identity.name, name);
        EXPECT_EQ (identity.source, source);
    }
};
}

TEST_F (PresetOperations, SaveWritesEveryStoredParameterThenTheMeta)
{
    setPlain (processor, "a1Gain", 4.5f);
    setPlain (processor, "bypass", 1.0f);
    // The padded name is trimmed before it becomes both the file name and the identity; overwrite
    // is off, but the folder has no Bass yet, so the save succeeds.
    EXPECT_EQ (platform.saveUserPreset ("  Bass  ", { "Low", { "sub" }, "Deep." }, false), presets::SaveStatus::saved);
    expectIdentity ("Bass", PresetSource::user);
    EXPECT_EQ (allNamesIn (sandbox.folder.getChildFile ("Presets")), juce::StringArray ("Bass.quarel"));

    const auto text = presetFile ("Bass").loadFileAsString();
    // The header is followed by a blank line, and every line break in the file is CRLF: once each
    // CRLF pair is removed, no lone LF or CR is left.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QUARELPRESET "));
    EXPECT_TRUE (text.endsWith ("/>\r\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);

    // Attribute order is fixed: every stored parameter in storedParameters order, then the four
    // meta attributes as listed. The count of 55 pins the stored set, so adding a parameter also
    // changes RecordsAndResaves.
    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    juce::StringArray expected;
    for (auto* p : presets::storedParameters (processor.parameters))
        expected.add (p->getParameterID());
    ASSERT_EQ (expected.size(), 55);
    expected.addArray ({ "presetName", "presetCategory", "presetTags", "presetDescription" });
    juce::StringArray written;
    for (int i = 0; i < root->getNumAttributes(); ++i)
        written.add (root->getAttributeName (i));
    EXPECT_EQ (written, expected);
    // a1Gain is written as the plain text 4.5, and presetTags holds the single tag as given.
    EXPECT_EQ (root->getStringAttribute ("a1Gain"), "4.5");
    EXPECT_EQ (root->getStringAttribute ("presetName"), "Bass");
    EXPECT_EQ (root->getStringAttribute ("presetTags"), "sub");

    // Every line but the last carries attributes past 60 characters; continuation lines are indented.
    const auto lines = juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("<QUARELPRESET", true, false).trimEnd());
    ASSERT_GT (lines.size(), 10);
    // Continuation lines begin with exactly 14 spaces, checked by the character at index 14 not
    // being a space; more than ten lines shows the attributes really wrap.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith ("              ") && lines[i][14] != ' ') << lines[i];

    // With overwrite off, an existing name gives exists and leaves the file byte for byte as it
    // was; with overwrite on, the new value -2 replaces it.
    setPlain (processor, "a1Gain", -2.0f);
    EXPECT_EQ (platform.saveUserPreset ("Bass", {}, false), presets::SaveStatus::exists);
    EXPECT_EQ (presetFile ("Bass").loadFileAsString(), text);
    EXPECT_EQ (platform.saveUserPreset ("Bass", {}, true), presets::SaveStatus::saved);
    EXPECT_EQ ((double) presets::readPresetFile (presetFile ("Bass"))->values["a1Gain"], -2.0);
    // A name made only of dots and spaces leaves nothing usable, gives noName, and keeps the
    // identity from the last successful save.
    EXPECT_EQ (platform.saveUserPreset (". . .", {}, true), presets::SaveStatus::noName);
    expectIdentity ("Bass", PresetSource::user);
}

TEST_F (PresetOperations, LoadInsideTheFolderAndElsewhere)
{
    saveWithGain ("Bass", 5.0f);
    // loadInit resets a1Gain to its default 0 and reports the factory Init identity.
    platform.loadInit();
    EXPECT_EQ (plainOf (processor, "a1Gain"), 0.0f);
    expectIdentity ("Init", PresetSource::factory);

    EXPECT_TRUE (platform.loadUserPreset ("Bass"));
    EXPECT_EQ (plainOf (processor, "a1Gain"), 5.0f);
    expectIdentity ("Bass", PresetSource::user);
    // A recent entry carries a source prefix, U: for a user preset, before the name.
    EXPECT_EQ (presets::recentPresets(), juce::StringArray ("U:Bass"));

    // Inside the folder a preset is named after its file, whatever it says.
    presets::PresetRecord renamedInside { "Something else", {}, {} };
    renamedInside.values.set ("a1Gain", 2.0);
    ASSERT_TRUE (presets::writePresetFile (presetFile ("Inside"), renamedInside));
    // The file says "Something else", but the identity is Inside.
    EXPECT_TRUE (platform.loadPresetFile (presetFile ("Inside")));
    expectIdentity ("Inside", PresetSource::user);

    // Elsewhere: the stored name, trimmed, or the file's when it is empty; no recent entry.
    const auto elsewhere = sandbox.folder.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    presets::PresetRecord lead { " Lead ", {}, {} };
    lead.values.set ("a1Gain", 3.0);
    ASSERT_TRUE (presets::writePresetFile (elsewhere.getChildFile ("Other.quarel"), lead));
    EXPECT_TRUE (platform.loadPresetFile (elsewhere.getChildFile ("Other.quarel")));
    expectIdentity ("Lead", PresetSource::file);
    EXPECT_EQ (plainOf (processor, "a1Gain"), 3.0f);

    lead.name = "";
    ASSERT_TRUE (presets::writePresetFile (elsewhere.getChildFile ("Unnamed.quarel"), lead));
    EXPECT_TRUE (platform.loadPresetFile (elsewhere.getChildFile ("Unnamed.quarel")));
    expectIdentity ("Unnamed", PresetSource::file);
    // Only loads from inside the folder are recorded, newest first: Inside, then Bass. Neither
    // load from elsewhere added an entry.
    EXPECT_EQ (presets::recentPresets(), juce::StringArray ({ "U:Inside", "U:Bass" }));

    // Nothing that is no preset, and no name that leaves the folder, changes anything.
    elsewhere.getChildFile ("Cut.quarel").replaceWithText ("<QUARELPRESET a1Gain=\"9.0\"");
    // Written one level above Presets, so "../outside" names a real file that a load must still
    // refuse.
    ASSERT_TRUE (presets::writePresetFile (sandbox.folder.getChildFile ("outside.quarel"), lead));
    EXPECT_FALSE (platform.loadPresetFile (elsewhere.getChildFile ("Cut.quarel")));
    EXPECT_FALSE (platform.loadUserPreset ("../outside"));
    EXPECT_FALSE (platform.loadUserPreset (""));
    EXPECT_FALSE (platform.loadUserPreset ("Missing"));
    // After the refused loads, the identity and a1Gain still match the last good load, Unnamed
    // with 3.
    expectIdentity ("Unnamed", PresetSource::file);
    EXPECT_EQ (plainOf (processor, "a1Gain"), 3.0f);
}

TEST_F (PresetOperations, LoadTakesStoredValuesByTheValueRule)
{
    setPlain (processor, "a2Gain", 6.0f);
    setPlain (processor, "os", 1.0f);
    presetFile ("x").getParentDirectory().createDirectory();
    // The file has LF breaks and a short header, plus unknown attributes and a child; the load
    // still succeeds. Each value tests the rule: " -3.5 " is trimmed to -3.5. "abc" and the
    // overflowing 1e999 fall to the default 0, even though a2Gain was 6 before. a4Gain 1000
    // becomes 20 and hpfA 9 becomes 7. os keeps the 1 it had.
    presetFile ("Newer").replaceWithText ("<?xml version=\"1.0\"?>\n<QUARELPRESET a1Gain=\" -3.5 \" a2Gain=\"abc\" a3Gain=\"1e999\""
                                          " a4Gain=\"1000\" hpfA=\"9\" os=\"2\" futureKnob=\"1.5\" futureText=\"warm\">\n"
                                          "  <futureChild/>\n</QUARELPRESET>\n");
    EXPECT_TRUE (platform.loadUserPreset ("Newer"));
    EXPECT_EQ (plainOf (processor, "a1Gain"), -3.5f);
    EXPECT_EQ (plainOf (processor, "a2Gain"), 0.0f);
    EXPECT_EQ (plainOf (processor, "a3Gain"), 0.0f);
    EXPECT_EQ (plainOf (processor, "a4Gain"), 20.0f);
    EXPECT_EQ (plainOf (processor, "hpfA"), 7.0f);
    EXPECT_EQ (plainOf (processor, "os"), 1.0f);
}

TEST_F (PresetOperations, FactoryLoadsAndTheRecentList)
{
    const auto& list = presets::factoryPresets();
    // Index -1, one past the end and an unknown name are each refused.
    EXPECT_FALSE (platform.loadFactoryPreset (-1, true));
    EXPECT_FALSE (platform.loadFactoryPreset ((int) list.size(), true));
    EXPECT_FALSE (platform.loadFactoryPresetNamed ("No such preset"));

    // This load, with false as its second argument, adds nothing to the recent list.
    EXPECT_TRUE (platform.loadFactoryPreset (3, false));
    expectIdentity (list[3].name, PresetSource::factory);
    EXPECT_TRUE (presets::recentPresets().isEmpty());

    // A load by name records the preset with an F: prefix. Init, loaded by name or by loadInit, is
    // not recorded, so only list[4] remains.
    EXPECT_TRUE (platform.loadFactoryPresetNamed (list[4].name));
    EXPECT_TRUE (platform.loadFactoryPresetNamed ("Init"));
    EXPECT_TRUE (platform.loadInit());
    EXPECT_EQ (presets::recentPresets(), juce::StringArray ("F:" + list[4].name));
}

TEST_F (PresetOperations, StepWalksFactoryThenUserPresetsAndWraps)
{
    const auto& list = presets::factoryPresets();
    const auto last = list.back().name;
    // Hiding list[1] takes it out of stepping; a step of zero has no target.
    presets::setHidden (list[1].name, true);
    EXPECT_FALSE (platform.stepTarget (0).has_value());

    platform.step (1);   // Init -> the first visible one after it
    expectIdentity (list[2].name, PresetSource::factory);
    // A step records the preset it reaches in the recent list.
    EXPECT_EQ (presets::recentPresets(), juce::StringArray ("F:" + list[2].name));

    platform.step (-1);  // back to Init, which is never recorded
    expectIdentity ("Init", PresetSource::factory);
    EXPECT_EQ (presets::recentPresets().size(), 1);

    platform.step (-1);  // no user files: round to the last factory preset
    expectIdentity (last, PresetSource::factory);

    // b is saved before A, yet stepping meets A first, so user files follow name order, not save
    // order.
    saveWithGain ("b", 2.0f);
    saveWithGain ("A", 1.0f);
    platform.loadInit();
    platform.step (-1);  // round to the last user file
    expectIdentity ("b", PresetSource::user);
    EXPECT_EQ (plainOf (processor, "a1Gain"), 2.0f);
    platform.step (-1);
    expectIdentity ("A", PresetSource::user);
    // From A, a step of 2 passes b and wraps to Init. b is never loaded, so U:A is still the
    // newest recent entry.
    platform.step (2);   // past the end: Init again
    expectIdentity ("Init", PresetSource::factory);
    EXPECT_EQ (presets::recentPresets()[0], "U:A");

    // The hidden current preset is not in the list: +1 starts at the first entry, -1 at the last.
    platform.loadFactoryPreset (1, false);
    platform.step (1);
    expectIdentity ("Init", PresetSource::factory);
    platform.loadFactoryPreset (1, false);
    platform.step (-1);
    expectIdentity ("b", PresetSource::user);

    // Shown after all, it is stepped through.
    presets::setShowHiddenPresets (true);
    platform.loadInit();
    platform.step (1);
    expectIdentity (list[1].name, PresetSource::factory);

    // A file from elsewhere named like a factory preset steps on from that preset's place.
    const auto elsewhere = sandbox.folder.getChildFile ("x.quarel");
    ASSERT_TRUE (presets::writePresetFile (elsewhere, { list[5].name, {}, {} }));
    // The identity becomes list[5]'s name with source file, and the step goes on from that name's
    // place in the factory list.
    platform.loadPresetFile (elsewhere);
    platform.step (1);
    expectIdentity (list[6].name, PresetSource::factory);

    // An unreadable user file is stepped over: past the last file the list starts again at Init.
    platform.loadInit();
    // b is the only other user file, so once it no longer reads, the entry after A is Init.
    presetFile ("b").replaceWithText ("garbage");
    platform.loadUserPreset ("A");
    platform.step (1);
    expectIdentity ("Init", PresetSource::factory);
}

TEST_F (PresetOperations, StepsPassOverDamagedPresetsAndLogThemOnce)
{
    // Captures log messages for the checks after the loop.
    const LogSandbox log;
    saveWithGain ("Good A", 1.0f);
    saveWithGain ("Good B", 2.0f);
    // One file is cut short and one is not XML at all; both must be skipped.
    presetFile ("Mid bad").replaceWithText ("<QUARELPRESET a1Gain=\"9.0\"");
    presetFile ("Zz bad").replaceWithText ("garbage");
    platform.loadInit();

    // The user files run Good A, Mid bad, Good B, Zz bad: the damaged last one sits at the wrap-around point.
    const auto lastFactory = presets::factoryPresets().back().name;
    const struct { int delta; juce::String name; PresetSource source; float gain; } steps[] = {
        { -1, "Good B", PresetSource::user, 2.0f },          // back from Init, round past Zz bad
        { -1, "Good A", PresetSource::user, 1.0f },          // past Mid bad
        { -1, lastFactory, PresetSource::factory, 0.0f },
        { +1, "Good A", PresetSource::user, 1.0f },
        { +1, "Good B", PresetSource::user, 2.0f },          // past Mid bad
        { +1, "Init", PresetSource::factory, 0.0f },         // past Zz bad, round to the start
        { -1, "Good B", PresetSource::user, 2.0f },
        { -1, "Good A", PresetSource::user, 1.0f },
    };
    for (const auto& s : steps)
    {
        // The starting name goes into the trace so a failing check shows which step broke.
        const auto from = platform.presetName();
        platform.step (s.delta);
        SCOPED_TRACE (from + " " + juce::String (s.delta));
        expectIdentity (s.name, s.source);
        EXPECT_EQ (plainOf (processor, "a1Gain"), s.gain);
    }
    // Skipped files are never loaded, so none of them reaches the recent list.
    EXPECT_FALSE (presets::recentPresets().joinIntoString ("|").contains ("bad"));

    // Each damaged file is told once, however often it is stepped over.
    const juce::String why = " (it is not a QUAREL preset, or it is damaged or cut short)";
    // Zz bad is met first, on the first step back from Init, and Mid bad on the second; later
    // passes add nothing, so each appears once, in that order.
    EXPECT_EQ (log.messages(), juce::StringArray ("Preset file skipped: Zz bad.quarel" + why,
                                                 "Preset file skipped: Mid bad.quarel" + why));

    // Nothing left that reads: every factory preset hidden, as a hand-edited settings file can say, and
    // every user file damaged. A step then finds nothing and changes nothing.
    juce::StringArray everyFactoryName;
    for (const auto& preset : presets::factoryPresets())
        everyFactoryName.add (preset.name);
    // Hiding every factory name, Init included, leaves no factory entry to step to.
    vesk::settings::write (vesk::settings::keys::hiddenPresets, vesk::settings::joinList (everyFactoryName));
    // An empty file and a bare opening tag join the two damaged files, so no user file reads.
    presetFile ("Good A").replaceWithText ("");
    presetFile ("Good B").replaceWithText ("<QUARELPRESET");
    // For each delta, stepTarget is empty and step keeps the last identity, Good A from the loop,
    // with its a1Gain of 1.
    for (const int delta : { -1, +1, +3 })
    {
        EXPECT_FALSE (platform.stepTarget (delta).has_value()) << delta;
        platform.step (delta);
        expectIdentity ("Good A", PresetSource::user);
        EXPECT_EQ (plainOf (processor, "a1Gain"), 1.0f);
    }
}

TEST_F (PresetOperations, RenameFollowsTheIdentityAndBothSlots)
{
    saveWithGain ("Bass", 1.0f);
    saveWithGain ("Lead", 2.0f);
    platform.loadUserPreset ("Bass");
    // Both slots now hold Bass, so a rename of the current preset must update each of them.
    platform.copySlotToOther();

    // Renaming onto an existing name and renaming a name that leaves the folder both fail and keep
    // the identity.
    EXPECT_FALSE (platform.renameUserPreset ("Bass", "Lead"));
    EXPECT_FALSE (platform.renameUserPreset ("../outside", "Lead 2"));
    expectIdentity ("Bass", PresetSource::user);

    EXPECT_TRUE (platform.renameUserPreset ("Bass", "Deep"));
    expectIdentity ("Deep", PresetSource::user);
    EXPECT_EQ (platform.slot (0).name, "Deep");
    EXPECT_EQ (platform.slot (1).name, "Deep");
    EXPECT_TRUE (presetFile ("Deep").existsAsFile());
    EXPECT_FALSE (presetFile ("Bass").exists());

    // Renaming a preset that is not current succeeds but leaves the identity alone.
    EXPECT_TRUE (platform.renameUserPreset ("Lead", "Solo"));
    expectIdentity ("Deep", PresetSource::user);
}

TEST_F (PresetOperations, DeleteTurnsTheCurrentPresetIntoAFile)
{
    const LogSandbox log;
    // Points home into the sandbox, so the trash folder checked below lies inside it.
    const HomeSandbox home (sandbox.folder.getChildFile ("home"));
    saveWithGain ("Bass", 4.0f);
    platform.copySlotToOther();

    const auto outside = sandbox.folder.getChildFile ("outside.quarel");
    outside.replaceWithText ("keep");
    // A name that leaves the folder is refused, and the file it points at stays.
    EXPECT_FALSE (platform.deleteUserPreset ("../outside"));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_FALSE (platform.deleteUserPreset ("Missing"));
    expectIdentity ("Bass", PresetSource::user);
    // A delete that fails leaves a line in the log as well as the browser's notice.
    EXPECT_TRUE (log.messages().joinIntoString ("\n").contains ("User preset not deleted: " + presetFile ("Missing").getFullPathName() + " is gone"));

    // Deleting the current preset keeps its values loaded but turns its source into file; slot 1,
    // copied earlier, still says user.
    EXPECT_TRUE (platform.deleteUserPreset ("Bass"));
    expectIdentity ("Bass", PresetSource::file);
    EXPECT_EQ (plainOf (processor, "a1Gain"), 4.0f);
    EXPECT_EQ (platform.slot (1).source, PresetSource::user);
    // The file is moved into the Trash folder under home rather than erased.
    EXPECT_TRUE (sandbox.folder.getChildFile ("home/.local/share/Trash/files/Bass.quarel").existsAsFile());

    // With source file, there is no user preset to resave, so noName comes back and nothing is
    // written into Presets.
    EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::noName);
    EXPECT_FALSE (presetFile ("Bass").exists());
}

TEST_F (PresetOperations, RecordsAndResaves)
{
    // Before any load, the record is named My preset, has category User, and holds one value per
    // stored parameter, 55.
    auto record = platform.makePresetRecord();
    EXPECT_EQ (record.name, "My preset");
    EXPECT_EQ (record.meta.category, "User");
    EXPECT_EQ (record.values.size(), 55);

    const auto& factory = presets::factoryPresets()[7];
    platform.loadFactoryPreset (7, false);
    // After a factory load, the record takes the factory preset's name, category and description.
    record = platform.makePresetRecord();
    EXPECT_EQ (record.name, factory.name);
    EXPECT_EQ (record.meta.category, factory.category);
    EXPECT_EQ (record.meta.description, factory.description);
    // A factory preset cannot be resaved in place; noName also means no Presets folder gets
    // created.
    EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::noName);
    EXPECT_FALSE (presetFile ("x").getParentDirectory().exists());

    ASSERT_EQ (platform.saveUserPreset ("Bass", { "Low", { "sub", "warm" }, "Deep." }, false), presets::SaveStatus::saved);
    EXPECT_EQ (platform.makePresetRecord().meta.tags, juce::StringArray ({ "sub", "warm" }));
    setPlain (processor, "a1Gain", 7.0f);
    EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::saved);
    const auto stored = presets::readPresetFile (presetFile ("Bass"));
    EXPECT_EQ ((double) stored->values["a1Gain"], 7.0);
    EXPECT_EQ (stored->meta.description, "Deep.");

    // The one tag string "#Soft; soft" is stored as the single tag soft, and category and
    // description are replaced by the given ones.
    EXPECT_TRUE (platform.editUserPresetMeta ("Bass", { "Keys", { "#Soft; soft" }, "" }));
    EXPECT_EQ (presets::readPresetFile (presetFile ("Bass"))->meta.tags, juce::StringArray ("soft"));
    // A name that leaves the folder is refused.
    EXPECT_FALSE (platform.editUserPresetMeta ("../Bass", {}));

    // A file whose name is not a legal preset name is re-saved in place, never onto another preset.
    presets::writePresetFile (presetFile ("Bass."), { "Bass.", {}, {} });
    // Bass. carries a trailing dot, like the refused ". . ." name. The resave fills Bass. itself
    // with all 55 values, while Bass keeps its 7 and Keys.
    ASSERT_TRUE (platform.loadUserPreset ("Bass."));
    EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::saved);
    EXPECT_EQ ((double) presets::readPresetFile (presetFile ("Bass"))->values["a1Gain"], 7.0);
    EXPECT_EQ (presets::readPresetFile (presetFile ("Bass"))->meta.category, "Keys");
    EXPECT_EQ (presets::readPresetFile (presetFile ("Bass."))->values.size(), 55);
}

// SAVE on a user preset whose file has gone or no longer reads asks for a name, as for a factory preset, and
// leaves a damaged file as it is.
TEST_F (PresetOperations, ResavingAUserPresetWhoseFileIsGoneOrDamagedAsksForAName)
{
    // The first pass deletes the file, the second overwrites it with text that is no preset; each
    // pass saves afresh first.
    for (const bool gone : { true, false })
    {
        saveWithGain ("Bass", 3.0f);
        expectIdentity ("Bass", PresetSource::user);
        const bool spoilt = gone ? presetFile ("Bass").deleteFile() : presetFile ("Bass").replaceWithText ("garbage");
        ASSERT_TRUE (spoilt);

        EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::noName) << gone;
        // Comparing a placeholder when the file is absent lets one check cover both cases: gone
        // stays gone, garbage stays garbage.
        EXPECT_EQ (presetFile ("Bass").exists() ? presetFile ("Bass").loadFileAsString() : juce::String ("(gone)"),
                   gone ? juce::String ("(gone)") : juce::String ("garbage"));
    }
}

TEST_F (PresetOperations, ResaveFirstRunsALoadStillBehindTheFade)
{
    saveWithGain ("Bass", 4.0f);
    // With audio running, the load waits for the fade, so right after the call the identity is
    // still Bass.
    PacedAudio audio (processor);
    audio.start();
    platform.loadFactoryPreset (3, false);
    ASSERT_EQ (platform.presetName(), "Bass") << "the load waits for the fade";

    // The preset the user sees is a factory one by now: nothing is written over "Bass".
    EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::noName);
    expectIdentity (presets::factoryPresets()[3].name, PresetSource::factory);
    EXPECT_EQ ((double) presets::readPresetFile (presetFile ("Bass"))->values["a1Gain"], 4.0);
    audio.stop();
}

TEST_F (PresetOperations, SaveToAChosenPlace)
{
    const auto elsewhere = sandbox.folder.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    platform.loadFactoryPreset (2, false);

    // The chosen extension is replaced by .quarel, and the stored name comes from the base name.
    // Saving outside Presets leaves the identity as it was.
    EXPECT_TRUE (platform.savePresetFile (elsewhere.getChildFile ("Bright.txt")));
    EXPECT_TRUE (elsewhere.getChildFile ("Bright.quarel").existsAsFile());
    EXPECT_FALSE (elsewhere.getChildFile ("Bright.txt").exists());
    EXPECT_EQ (presets::readPresetFile (elsewhere.getChildFile ("Bright.quarel"))->name, "Bright");
    expectIdentity (presets::factoryPresets()[2].name, PresetSource::factory);

    presetFile ("x").getParentDirectory().createDirectory();
    // A path inside Presets with no extension gets .quarel and makes that file the current user
    // preset.
    EXPECT_TRUE (platform.savePresetFile (presetFile ("Mine").withFileExtension ("")));
    expectIdentity ("Mine", PresetSource::user);

    // A missing parent folder is not created, so the save fails.
    EXPECT_FALSE (platform.savePresetFile (elsewhere.getChildFile ("missing/x.quarel")));
}

// One rule for every command: the extension in any letter case; a name in another letter case is another preset.
TEST_F (PresetOperations, PresetFilesWithTheExtensionInAnyLetterCase)
{
    // Points home into the sandbox, so the delete below can move its file to a trash inside it.
    const HomeSandbox home (sandbox.folder.getChildFile ("home"));
    const auto folder = presetFile ("x").getParentDirectory();
    // Pairs that differ only in the extension's case name one preset; Bass and bass differ in the
    // name itself and stay two presets.
    const struct { const char* file; float gain; } files[] = {
        { "Bass.QUAREL", 2.0f }, { "bass.quarel", 3.0f }, { "Keys.Quarel", 4.0f },
        { "Keys.QUAREL", 5.0f }, { "Pad.QUAREL", 6.0f }, { "Pad.quarel", 7.0f },
    };
    for (const auto& f : files)
    {
        // Each file is made by a save and a rename, so each carries its own a1Gain.
        saveWithGain ("copied in", f.gain);
        ASSERT_TRUE (presetFile ("copied in").moveFileTo (folder.getChildFile (f.file))) << f.file;
    }

    // Listed and stepped through once per name: "Keys.QUAREL" before "Keys.Quarel", ".quarel" before any other.
    const auto listed = presets::listUserPresetFiles();
    juce::StringArray names;
    for (const auto& file : listed)
        names.add (file.getFileName());
    EXPECT_EQ (names, juce::StringArray ({ "Bass.QUAREL", "bass.quarel", "Keys.QUAREL", "Pad.quarel" }));

    const struct { const char* name; float gain; } steps[] = { { "Bass", 2.0f }, { "bass", 3.0f }, { "Keys", 5.0f }, { "Pad", 7.0f } };
    // From the last factory preset, +1 enters the user files; Keys gives 5 and Pad 7, the gains of
    // the listed files.
    platform.loadFactoryPreset ((int) presets::factoryPresets().size() - 1, false);
    for (const auto& step : steps)
    {
        platform.step (1);
        expectIdentity (step.name, PresetSource::user);
        EXPECT_EQ (plainOf (processor, "a1Gain"), step.gain) << step.name;
    }
    // After the last user file the step wraps to Init.
    platform.step (1);
    expectIdentity ("Init", PresetSource::factory);

    // Loaded by name, saved over, saved as a file there and deleted: always the listed file.
    ASSERT_TRUE (platform.loadUserPreset ("Bass"));
    EXPECT_EQ (plainOf (processor, "a1Gain"), 2.0f);
    // Saving over Bass writes into the listed Bass.QUAREL.
    saveWithGain ("Bass", 8.0f);
    EXPECT_EQ (presets::readPresetFile (folder.getChildFile ("Bass.QUAREL"))->values["a1Gain"], juce::var (8.0));
    EXPECT_FALSE (presetFile ("Bass").exists()) << "no second file of that name";
    // Keys exists through Keys.QUAREL, so a save without overwrite gives exists.
    EXPECT_EQ (platform.saveUserPreset ("Keys", {}, false), presets::SaveStatus::exists);

    ASSERT_TRUE (platform.savePresetFile (folder.getChildFile ("Lead.QUAREL")));
    expectIdentity ("Lead", PresetSource::user);
    EXPECT_TRUE (folder.getChildFile ("Lead.QUAREL").existsAsFile());

    // Deleting Bass removes Bass.QUAREL only; bass.quarel is another preset and stays.
    EXPECT_TRUE (platform.deleteUserPreset ("Bass"));
    EXPECT_FALSE (folder.getChildFile ("Bass.QUAREL").exists());
    EXPECT_TRUE (folder.getChildFile ("bass.quarel").existsAsFile());
}

TEST_F (PresetOperations, AFullDiskIsToldApartFromAFolderThatCannotBeWritten)
{
    const auto folder = presetFile ("x").getParentDirectory();
    // Mounts a small file system over the Presets folder for the checks below.
    const FullDiskAt disk (folder, 2);
    if (! disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs root or CAP_SYS_ADMIN";

    // Bass is saved before the fill, so there is a file to resave and edit.
    saveWithGain ("Bass", 3.0f);
    ASSERT_TRUE (disk.fill());
    setPlain (processor, "a1Gain", 7.0f);

    // Each write reports diskFull: a new save, a resave, and a meta edit, which hands its status
    // back through the pointer.
    EXPECT_EQ (platform.saveUserPreset ("Lead", {}, false), presets::SaveStatus::diskFull);
    EXPECT_EQ (platform.resaveCurrentUserPreset(), presets::SaveStatus::diskFull);
    auto failure = presets::SaveStatus::saved;
    EXPECT_FALSE (platform.editUserPresetMeta ("Bass", { "Keys", {}, "New." }, &failure));
    EXPECT_EQ (failure, presets::SaveStatus::diskFull);
    expectIdentity ("Bass", PresetSource::user);
    EXPECT_EQ ((double) presets::readPresetFile (presetFile ("Bass"))->values["a1Gain"], 3.0) << "the old file stays whole";
    EXPECT_EQ (allNamesIn (folder), juce::StringArray ({ ".filler", "Bass.quarel" })) << "no temporary file is left";

    // The other reasons keep their own answers on the full disk.
    EXPECT_EQ (platform.saveUserPreset ("Bass", {}, false), presets::SaveStatus::exists);
    EXPECT_EQ (platform.saveUserPreset ("...", {}, false), presets::SaveStatus::noName);
    // A folder with the preset's file name cannot be replaced, which gives notWritable, not
    // diskFull.
    ASSERT_TRUE (folder.getChildFile ("Taken.quarel").createDirectory());
    EXPECT_EQ (platform.saveUserPreset ("Taken", {}, true), presets::SaveStatus::notWritable);
}
