/*
 * Tests the user preset store in a sandboxed settings folder: saving, listing, renaming, deleting
 * to the trash, editing meta data, and the favourites, recents and hidden lists. The helpers build
 * a record holding only a name and an "a1Gain" value, so reading that gain back shows which save a
 * file came from. Renames and deletes are checked both for the files and for the "U:"-keyed list
 * entries they must keep in step. Trash tests redirect the home folder and XDG_DATA_HOME and check
 * the freedesktop trash layout, its info file and the folder permissions.
 */
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "SettingsSandbox.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/PresetNames.h"
#include "presets/UserPresetFiles.h"
#include "vesk/settings/SettingsKeys.h"

#include <sys/stat.h>


using namespace ostival::presets;

namespace
{
// The gain defaults to 1.0; tests pass other gains to tell one save of a name from another.
PresetRecord recordNamed (const juce::String& name, double gain = 1.0)
{
    PresetRecord record;
    record.name = name;
    record.values.set ("a1Gain", gain);
    return record;
}

// Discards the cleaned name that saveUserPresetFile reports.
SaveStatus save (const juce::String& name, bool overwrite = false, double gain = 1.0)
{
    juce::String saved;
    return saveUserPresetFile (recordNamed (name, gain), overwrite, saved);
}

double gainIn (const juce::File& file)
{
    const auto record = readPresetFile (file);
    // -1 marks a file that cannot be read as a preset.
    return record.has_value() ? (double) record->values["a1Gain"] : -1.0;
}

juce::StringArray fileNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}

}

TEST (PresetStore, FolderAndNamesStayInside)
{
    SettingsSandbox sandbox;
    const auto folder = sandbox.folder.getChildFile ("Presets");
    // The folder lives inside the settings sandbox and is not created until something is saved.
    EXPECT_EQ (presetsFolder(), folder);
    EXPECT_FALSE (folder.exists());

    EXPECT_EQ (userPresetFile ("~Warm").getFullPathName(), folder.getFullPathName() + "/~Warm.quarel");
    EXPECT_EQ (userPresetFile ("~Warm").getParentDirectory(), folder);
    // Empty, dot, parent, nested and absolute names all give the default File rather than a path
    // outside the folder.
    for (const auto* bad : { "", ".", "..", "../outside", "a/b", "/etc/passwd" })
        EXPECT_EQ (userPresetFile (bad), juce::File()) << bad;

    EXPECT_TRUE (isInPresetsFolder (folder.getChildFile ("Bass.quarel")));
    // The extension match ignores letter case; only files directly in the folder count.
    EXPECT_TRUE (isInPresetsFolder (folder.getChildFile ("Bass.QUAREL")));
    EXPECT_FALSE (isInPresetsFolder (folder.getChildFile ("Bass.xml")));
    EXPECT_FALSE (isInPresetsFolder (folder.getChildFile ("sub/Bass.quarel")));
    EXPECT_FALSE (isInPresetsFolder (sandbox.folder.getChildFile ("Bass.quarel")));
}

TEST (PresetStore, ListsFilesOnlyInNaturalOrder)
{
    SettingsSandbox sandbox;
    EXPECT_TRUE (listUserPresetFiles().isEmpty());

    // Saved in a mixed order so the listing must sort them.
    for (const auto* name : { "Preset 10", "B", "Preset 2", "a" })
        ASSERT_EQ (save (name), SaveStatus::saved);

    const auto folder = presetsFolder();
    // A folder named like a preset, a file in a subfolder, another extension and a hidden temp
    // file must all be left out.
    folder.getChildFile ("Folder.quarel").createDirectory();
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/Deep.quarel").replaceWithText ("<QUARELPRESET/>");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile (".quarel-0123456789abcdef.tmp").replaceWithText ("left over from a crash");

    // Natural order ignores case and compares numbers by value, so "Preset 2" comes before "Preset
    // 10".
    EXPECT_EQ (fileNames (listUserPresetFiles()),
               juce::StringArray ({ "a.quarel", "B.quarel", "Preset 2.quarel", "Preset 10.quarel" }));
}

TEST (PresetStore, SaveStatusesAndNames)
{
    SettingsSandbox sandbox;
    const auto folder = sandbox.folder.getChildFile ("Presets");

    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (recordNamed ("  Bass  "), false, saved), SaveStatus::saved);
    // Surrounding spaces are trimmed from the saved name.
    EXPECT_EQ (saved, "Bass");
    EXPECT_EQ (readPresetFile (folder.getChildFile ("Bass.quarel"))->name, "Bass");

    // Without overwrite an existing name is refused and its content, gain 1.0, is untouched.
    EXPECT_EQ (save ("Bass", false, 5.0), SaveStatus::exists);
    EXPECT_EQ (gainIn (folder.getChildFile ("Bass.quarel")), 1.0);
    EXPECT_EQ (save ("Bass", true, 5.0), SaveStatus::saved);
    EXPECT_EQ (gainIn (folder.getChildFile ("Bass.quarel")), 5.0);

    // Empty, blank, dots-only, the reserved device name "con" and a name made only of forbidden
    // characters all leave no usable name.
    for (const auto* noName : { "", "   ", ". . .", "con", "\"#@,;:<>*^|?\\/" })
        EXPECT_EQ (save (noName), SaveStatus::noName) << noName;

    const auto wide = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 100);
    // Path separators and newlines are removed, "COM10" is not a reserved name and is kept, and
    // "~Warm" stays literal.
    const std::pair<juce::String, juce::String> names[] = {
        { "a/b", "ab" },
        { "..\\x", "..x" },
        { "~Warm", "~Warm" },
        { "COM10", "COM10" },
        { "Two\nlines", "Twolines" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xe9\x9f\xb3"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe9\x9f\xb3") },
        { juce::String::repeatedString ("y", 200), juce::String::repeatedString ("y", 128) },
        { wide, wide.substring (0, 82) },
    };
    for (const auto& [input, expected] : names)
    {
        saved = {};
        EXPECT_EQ (saveUserPresetFile (recordNamed (input), false, saved), SaveStatus::saved) << input;
        EXPECT_EQ (saved, expected);
        EXPECT_TRUE (juce::File (folder.getFullPathName() + "/" + expected + ".quarel").existsAsFile()) << expected;
    }
    // Nothing is written to the home folder or beside the presets folder.
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Warm.quarel").exists());
    EXPECT_FALSE (sandbox.folder.getChildFile ("x.quarel").exists());
}

TEST (PresetStore, SaveFailsWhenTheFolderCannotBeMade)
{
    SettingsSandbox sandbox;
    // A file in the place of the folder makes the save fail as not writable.
    sandbox.folder.getChildFile ("Presets").replaceWithText ("a file in the way");
    EXPECT_EQ (save ("Bass"), SaveStatus::notWritable);

    sandbox.folder.getChildFile ("Presets").deleteFile();
    // A directory named like the preset: with overwrite the save fails as not writable; without it
    // the name counts as existing, since that check comes first.
    sandbox.folder.getChildFile ("Presets/Bass.quarel").createDirectory();
    EXPECT_EQ (save ("Bass", true), SaveStatus::notWritable);
    EXPECT_EQ (save ("Bass", false), SaveStatus::exists);
}

TEST (PresetStore, RenameNeverDestroysAFile)
{
    SettingsSandbox sandbox;
    const auto folder = sandbox.folder.getChildFile ("Presets");
    ASSERT_EQ (save ("bass", false, 1.0), SaveStatus::saved);
    ASSERT_EQ (save ("Lead", false, 2.0), SaveStatus::saved);
    setFavourites ({ "U:bass", "F:Init", "U:Lead" });
    addRecent (true, "bass");

    // Onto another preset: refused, both intact.
    EXPECT_EQ (renameUserPresetFile ("bass", "Lead"), "");
    EXPECT_EQ (gainIn (folder.getChildFile ("bass.quarel")), 1.0);
    EXPECT_EQ (gainIn (folder.getChildFile ("Lead.quarel")), 2.0);

    // Letter case only: the file is renamed and so are its keys.
    EXPECT_EQ (renameUserPresetFile ("bass", "  Bass "), "Bass");
    EXPECT_FALSE (folder.getChildFile ("bass.quarel").exists());
    EXPECT_EQ (gainIn (folder.getChildFile ("Bass.quarel")), 1.0);
    EXPECT_EQ (readPresetFile (folder.getChildFile ("Bass.quarel"))->name, "Bass");
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:Bass", "F:Init", "U:Lead" }));
    EXPECT_EQ (recentPresets(), juce::StringArray ("U:Bass"));

    // Letter case only with the other file present: refused, both intact.
    ASSERT_EQ (save ("bass", false, 3.0), SaveStatus::saved);
    // On a case-sensitive file system both "bass" and "Bass" exist, so a case-only rename would
    // replace the other file and is refused.
    EXPECT_EQ (renameUserPresetFile ("bass", "Bass"), "");
    EXPECT_EQ (gainIn (folder.getChildFile ("bass.quarel")), 3.0);
    EXPECT_EQ (gainIn (folder.getChildFile ("Bass.quarel")), 1.0);
    EXPECT_EQ (readPresetFile (folder.getChildFile ("bass.quarel"))->name, "bass");

    // The same name keeps the keys; a new key already listed drops the old one.
    EXPECT_EQ (renameUserPresetFile ("Bass", "Bass"), "Bass");
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:Bass", "F:Init", "U:Lead" }));
    EXPECT_EQ (renameUserPresetFile ("Lead", "Solo"), "Solo");
    setFavourites ({ "U:Solo", "U:bass" });
    addRecent (true, "Solo");
    EXPECT_EQ (renameUserPresetFile ("bass", "Bass 2"), "Bass 2");
    // The favourite "U:bass" follows the rename to "U:Bass 2" and keeps its place.
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:Solo", "U:Bass 2" }));

    // Failures: missing, unsafe or unusable names.
    EXPECT_EQ (renameUserPresetFile ("Missing", "Other"), "");
    // A name that leaves the folder is refused before any file is touched.
    EXPECT_EQ (renameUserPresetFile ("../outside", "Other"), "");
    EXPECT_EQ (renameUserPresetFile ("Solo", ". . ."), "");
    EXPECT_TRUE (folder.getChildFile ("Solo.quarel").existsAsFile());
}

TEST (PresetStore, RenameRefusesABrokenFile)
{
    SettingsSandbox sandbox;
    ASSERT_EQ (save ("Bass"), SaveStatus::saved);
    const auto file = presetsFolder().getChildFile ("Bass.quarel");
    // Unclosed XML that cannot be read back as a preset.
    file.replaceWithText ("<QUARELPRESET a1Gain=\"1.0\"");
    // The file stays byte for byte as it was and no meta edit is accepted.
    EXPECT_EQ (renameUserPresetFile ("Bass", "Other"), "");
    EXPECT_EQ (file.loadFileAsString(), "<QUARELPRESET a1Gain=\"1.0\"");
    EXPECT_FALSE (updatePresetMeta ("Bass", {}));
}

TEST (PresetStore, DeleteGoesToTheTrashOrAway)
{
    SettingsSandbox sandbox;
    // HomeSandbox moves the home folder into the sandbox, so the trash is made there.
    const HomeSandbox home (sandbox.folder.getChildFile ("home"));
    const auto trash = sandbox.folder.getChildFile ("home/.local/share/Trash");

    const auto outside = sandbox.folder.getChildFile ("outside.quarel");
    outside.replaceWithText ("keep me");
    // A path that leaves the folder, an empty name and a missing file all fail and delete nothing.
    EXPECT_FALSE (deleteUserPresetFile ("../outside"));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_FALSE (deleteUserPresetFile (""));
    EXPECT_FALSE (deleteUserPresetFile ("Missing"));

    ASSERT_EQ (save ("Bass"), SaveStatus::saved);
    setFavourites ({ "U:Bass", "F:Init" });
    addRecent (true, "Bass");
    EXPECT_TRUE (deleteUserPresetFile ("Bass"));
    EXPECT_FALSE (presetsFolder().getChildFile ("Bass.quarel").exists());
    EXPECT_EQ (gainIn (trash.getChildFile ("files/Bass.quarel")), 1.0);
    // The Path entry in the info file percent-encodes spaces in the original location.
    EXPECT_TRUE (trash.getChildFile ("info/Bass.quarel.trashinfo").loadFileAsString()
                     .contains ("Path=" + presetsFolder().getFullPathName().replace (" ", "%20") + "/Bass.quarel"));
    // Deleting removes the preset's key from favourites and from recents.
    EXPECT_EQ (favourites(), juce::StringArray ("F:Init"));
    EXPECT_TRUE (recentPresets().isEmpty());

    // A second one of that name gets a name of its own in the trash.
    ASSERT_EQ (save ("Bass", false, 2.0), SaveStatus::saved);
    EXPECT_TRUE (deleteUserPresetFile ("Bass"));
    EXPECT_EQ (gainIn (trash.getChildFile ("files/Bass (2).quarel")), 2.0);

    // A name that JUCE would resolve to a home folder stays a name.
    ASSERT_EQ (save ("~Warm"), SaveStatus::saved);
    EXPECT_TRUE (deleteUserPresetFile ("~Warm"));
    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/files/~Warm.quarel").existsAsFile());
    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/info/~Warm.quarel.trashinfo").existsAsFile());

    // A long name still fits with its description beside it.
    const auto wide = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 100);
    juce::String saved;
    ASSERT_EQ (saveUserPresetFile (recordNamed (wide), false, saved), SaveStatus::saved);
    EXPECT_TRUE (deleteUserPresetFile (saved));
    // Four files in each trash folder: both Bass files, ~Warm and the long name.
    EXPECT_EQ (trash.getChildFile ("files").findChildFiles (juce::File::findFiles, false).size(), 4);
    EXPECT_EQ (trash.getChildFile ("info").findChildFiles (juce::File::findFiles, false).size(), 4);

    // No trash can be made: the file is deleted outright.
    trash.deleteRecursively();
    // A plain file where the share folder should be means no trash can be made.
    trash.getParentDirectory().replaceWithText ("not a folder");   // ~/.local/share
    ASSERT_EQ (save ("Lead"), SaveStatus::saved);
    EXPECT_TRUE (deleteUserPresetFile ("Lead"));
    EXPECT_FALSE (presetsFolder().getChildFile ("Lead.quarel").exists());
}

TEST (PresetStore, DeleteUsesTheDesktopsTrashUnderXdgDataHome)
{
    SettingsSandbox sandbox;
    const HomeSandbox home (sandbox.folder.getChildFile ("home"));
    const auto data = sandbox.folder.getChildFile ("data");
    const auto homeTrash = sandbox.folder.getChildFile ("home/.local/share/Trash");

    const struct { const char* what; juce::String xdgDataHome; juce::File trash; } table[] = {
        { "absolute: its Trash", data.getFullPathName(), data.getChildFile ("Trash") },
        { "relative: ignored", "data", homeTrash },
        { "empty: ignored", "", homeTrash },
    };
    for (const auto& row : table)
    {
        // VariableAt sets XDG_DATA_HOME for this row only.
        const VariableAt variable ("XDG_DATA_HOME", row.xdgDataHome.toRawUTF8());
        // One second earlier, since the deletion date has whole seconds only.
        const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1.0);
        ASSERT_EQ (save ("Bass"), SaveStatus::saved);
        ASSERT_TRUE (deleteUserPresetFile ("Bass")) << row.what;

        EXPECT_EQ (gainIn (row.trash.getChildFile ("files/Bass.quarel")), 1.0) << row.what;
        const auto info = row.trash.getChildFile ("info/Bass.quarel.trashinfo").loadFileAsString();
        EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + presetsFolder().getFullPathName() + "/Bass.quarel\n")) << row.what;
        const auto date = info.fromFirstOccurrenceOf ("DeletionDate=", false, false).upToFirstOccurrenceOf ("\n", false, false);
        // Local time, as the desktop writes it: YYYY-MM-DDThh:mm:ss.
        const auto field = [&date] (int start, int length) { return date.substring (start, start + length).getIntValue(); };
        // juce::Time counts months from zero, hence the minus one; true reads the fields as local
        // time.
        const juce::Time deleted (field (0, 4), field (5, 2) - 1, field (8, 2), field (11, 2), field (14, 2), field (17, 2), 0, true);
        EXPECT_EQ (date.length(), 19) << row.what;
        EXPECT_TRUE (deleted >= before && deleted <= juce::Time::getCurrentTime()) << row.what << ": " << date;
        // Cleared so the next row starts without this row's trash.
        row.trash.deleteRecursively();
    }
}

// The trash holds the names of deleted presets: folders made for it are the user's alone, as the desktop makes
// them, from the moment they exist; a trash that is already there keeps the modes it has.
TEST (PresetStore, FoldersMadeForTheTrashAreTheUsersAlone)
{
    SettingsSandbox sandbox;
    const HomeSandbox home (sandbox.folder.getChildFile ("home"));
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        // Only the permission bits are kept, printed in octal such as "0700"; a path stat cannot
        // reach gives "missing".
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? juce::String::formatted ("%04o", (unsigned) (info.st_mode & 07777))
                                                                  : juce::String ("missing");
    };
    const auto makeShared = [] (const juce::File& f)
    {
        ASSERT_TRUE (f.createDirectory().wasOk());
        // 0755 stands for a trash made by someone else, readable by all, whose modes must stay as
        // they are.
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0755), 0);
    };

    const auto homeData = sandbox.folder.getChildFile ("home/.local/share");
    const auto data = sandbox.folder.getChildFile ("data");
    // trash and subfolders are the expected modes of the Trash folder and of its files and info
    // folders.
    const struct { const char* what; const char* xdgDataHome; juce::File dataFolder; juce::StringArray shared; const char* trash; const char* subfolders; } table[] = {
        { "fresh home", nullptr, homeData, {}, "0700", "0700" },
        { "fresh XDG_DATA_HOME", "data", data, {}, "0700", "0700" },
        { "existing trash", "data", data, { "Trash", "Trash/files", "Trash/info" }, "0755", "0755" },
        { "existing trash without its subfolders", "data", data, { "Trash" }, "0755", "0700" },
    };
    for (const auto& row : table)
    {
        // A relative row value is made absolute under the sandbox; nullptr leaves the variable
        // unset, so the home trash is used.
        const auto xdg = row.xdgDataHome == nullptr ? juce::String() : sandbox.folder.getChildFile (row.xdgDataHome).getFullPathName();
        const VariableAt variable ("XDG_DATA_HOME", row.xdgDataHome == nullptr ? nullptr : xdg.toRawUTF8());
        for (const auto& name : row.shared)
            makeShared (row.dataFolder.getChildFile (name));

        ASSERT_EQ (save ("Bass"), SaveStatus::saved);
        ASSERT_TRUE (deleteUserPresetFile ("Bass")) << row.what;
        const auto trash = row.dataFolder.getChildFile ("Trash");
        ASSERT_TRUE (trash.getChildFile ("files/Bass.quarel").existsAsFile()) << row.what;

        EXPECT_EQ (modeOf (trash), row.trash) << row.what;
        EXPECT_EQ (modeOf (trash.getChildFile ("files")), row.subfolders) << row.what;
        EXPECT_EQ (modeOf (trash.getChildFile ("info")), row.subfolders) << row.what;
        // The data folder is checked only in rows where the test did not make it first.
        if (row.shared.isEmpty())
        {
            EXPECT_EQ (modeOf (row.dataFolder), "0700") << row.what << ": the data folder made on the way";
        }
        // Removing the data folder lets the next row start with nothing in place.
        row.dataFolder.deleteRecursively();
    }
}

TEST (PresetStore, MetaEditKeepsNameAndValues)
{
    SettingsSandbox sandbox;
    ASSERT_EQ (save ("Bass", false, 4.0), SaveStatus::saved);
    // Category, tags and description are given with stray spaces, a "#", mixed separators and a
    // repeated tag.
    EXPECT_TRUE (updatePresetMeta ("Bass", { "  Low end ", { "#Warm, warm; Bright", "sub" }, " Deep. " }));

    const auto record = readPresetFile (presetsFolder().getChildFile ("Bass.quarel"));
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->name, "Bass");
    EXPECT_EQ (record->meta.category, "Low end");
    // Tags are split on commas and semicolons, lowercased, stripped of "#" and de-duplicated, so
    // "#Warm" and "warm" become one "warm".
    EXPECT_EQ (record->meta.tags, juce::StringArray ({ "warm", "bright", "sub" }));
    EXPECT_EQ (record->meta.description, "Deep.");
    // The meta edit leaves the name and the stored gain as they were.
    EXPECT_EQ ((double) record->values["a1Gain"], 4.0);

    EXPECT_FALSE (updatePresetMeta ("Missing", {}));
    // A name that climbs out of the folder is refused even when it leads back to an existing file.
    EXPECT_FALSE (updatePresetMeta ("../Presets/Bass", {}));
}

TEST (PresetStore, Lists)
{
    SettingsSandbox sandbox;
    EXPECT_TRUE (recentPresets().isEmpty());
    EXPECT_FALSE (showHiddenPresets());

    for (int i = 1; i <= 11; ++i)
        addRecent (true, "P" + juce::String (i));
    addRecent (false, "Init");
    // Adding P5 again moves it to the front instead of listing it twice.
    addRecent (true, "P5");
    const auto recent = recentPresets();
    ASSERT_EQ (recent.size(), maxRecentPresets);
    EXPECT_EQ (recent[0], "U:P5");
    // The entry added with false is not at index 1; after P5 come P11 down to P2, oldest last.
    EXPECT_EQ (recent[1], "U:P11");
    EXPECT_EQ (recent[9], "U:P2");
    EXPECT_EQ (recent.indexOf ("U:P5", false, 1), -1);

    setFavourites ({ "U:a", "", "F:b", "U:a", "u:A" });
    // Blank entries and exact duplicates are dropped; "u:A" stays because the comparison is
    // case-sensitive.
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:a", "F:b", "u:A" }));

    setHidden ("Init", true);
    setHidden ("No such preset", true);
    // Neither "Init" nor an unknown name can be hidden.
    EXPECT_TRUE (hiddenPresets().isEmpty());
    const auto kick = factoryPresets()[5].name;
    setHidden (kick, true);
    // Hiding the same preset twice lists it once.
    setHidden (kick, true);
    EXPECT_EQ (hiddenPresets(), juce::StringArray (kick));
    setHidden (kick, false);
    EXPECT_TRUE (hiddenPresets().isEmpty());

    // Entries are kept as stored: blank lines go, spaces inside a line stay.
    saveList (vesk::settings::keys::favourites, { " U:spaced ", "F:x" });
    EXPECT_EQ (favourites(), juce::StringArray ({ " U:spaced ", "F:x" }));
    // Replacing an entry that is not listed changes nothing.
    replaceInList (vesk::settings::keys::favourites, "F:missing", "F:y");
    replaceInList (vesk::settings::keys::favourites, "F:x", "F:y");
    EXPECT_EQ (favourites(), juce::StringArray ({ " U:spaced ", "F:y" }));

    setShowHiddenPresets (true);
    EXPECT_TRUE (showHiddenPresets());
}
