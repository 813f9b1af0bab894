/*
 * Tests the preset file format. writePresetFile and presetFileBytes turn a PresetRecord into exact
 * XML bytes, and readPresetFile and readPresetBytes turn bytes back into a record or nothing.
 * Writing drops values that are never stored, fills meta defaults and replaces a file whole,
 * keeping its permissions and leaving no other file behind. Reading refuses damaged, foreign and
 * non-regular files and skips attributes that are not numbers. The name helpers clean preset
 * names, keys and tags, and renameWithoutReplacing refuses to overwrite an existing file.
 */
#include <gtest/gtest.h>

#include "HostileXml.h"
#include "PresetTestSupport.h"
#include "SettingsSandbox.h"
#include "presets/PresetFile.h"
#include "vesk/text/FileSafety.h"
#include "presets/PresetNames.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostival::presets;
using vesk::text::isSameFile;
using vesk::text::renameWithoutReplacing;

namespace
{
// Reads raw bytes rather than text, so line endings and escapes are compared exactly as written.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

// Deletes, creates and appends with no Unicode header and no line-ending conversion, so the file
// holds exactly the given text.
void put (const juce::File& file, const juce::String& text)
{
    file.deleteFile();
    file.create();
    file.appendText (text, false, false, nullptr);
}

// A padded name, a float widened to double, a tiny value, and two entries the writer must drop.
PresetRecord smallRecord()
{
    PresetRecord record;
    record.name = "  Bass  ";
    record.values.set ("a1Gain", 0.0);
    record.values.set ("a1Freq", (double) 0.7f);
    record.values.set ("bypass", 1.0);      // never stored
    record.values.set ("hpfA", 1.0e-6);
    record.values.set ("presetName", 5.0);  // a meta name is no value
    return record;
}
}

TEST (PresetFile, WritesTheExactBytesWithWrappedAttributes)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    const auto file = folder.getChildFile ("Bass.quarel");
    ASSERT_TRUE (writePresetFile (file, smallRecord()));

    // The declaration is followed by a blank line, all with CRLF, and values come in insertion
    // order before the meta. The long tag breaks and continues indented 14 spaces, the width of
    // "<QUARELPRESET ". bypass and the numeric presetName are gone, the name is trimmed and the
    // empty category becomes User.
    EXPECT_EQ (bytesOf (file),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<QUARELPRESET a1Gain=\"0.0\" a1Freq=\"0.699999988079071\" hpfA=\"1.0e-6\" presetName=\"Bass\"\r\n"
               "              presetCategory=\"User\" presetTags=\"\" presetDescription=\"\"/>\r\n");
    // No temporary file is left beside the target.
    EXPECT_EQ (allNamesIn (folder), juce::StringArray ("Bass.quarel"));
}

TEST (PresetFile, WritesMetaTrimmedAndEscaped)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    PresetRecord record;
    record.name = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe9\x9f\xb3");
    record.meta.category = "   ";
    record.meta.tags = { "warm", "a \"b\" & c" };
    record.meta.description = "  Line\none  ";
    record.values.set ("level", -12.0);
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("x.quarel"), record));

    // A blank category becomes User, and tags join with ", " with quotes and ampersands escaped.
    // The description is trimmed and its newline written as a character reference. The non-ASCII
    // name goes out as raw UTF-8.
    EXPECT_EQ (bytesOf (folder.getChildFile ("x.quarel")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<QUARELPRESET level=\"-12.0\" presetName=\"Caf\xc3\xa9 \xe9\x9f\xb3\" presetCategory=\"User\" presetTags=\"warm, a &quot;b&quot; &amp; c\"\r\n"
               "              presetDescription=\"Line&#10;one\"/>\r\n");

    // Reading undoes every escape, giving back the original name, newline and tags.
    const auto read = readPresetFile (folder.getChildFile ("x.quarel"));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, record.name);
    EXPECT_EQ (read->meta.description, "Line\none");
    EXPECT_EQ (read->meta.tags, juce::StringArray ({ "warm", "a \"b\" & c" }));
}

TEST (PresetFile, RoundTripsValuesAndMeta)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    PresetRecord record;
    record.name = "Lead";
    record.meta = { "Vocals", { "air", "bright" }, "For a lead vocal." };
    // Zero, negatives, a float widened to double, and tiny, large and repeating values. Each must
    // come back exactly equal.
    const double values[] = { 0.0, 0.5, -3.5, (double) 0.7f, 1.0e-6, 12345.678, 2.0e7, 1.0 / 3.0 };
    for (int i = 0; i < (int) std::size (values); ++i)
        record.values.set ("v" + juce::String (i), values[i]);
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("Lead.quarel"), record));

    const auto read = readPresetFile (folder.getChildFile ("Lead.quarel"));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Lead");
    EXPECT_EQ (read->meta.category, "Vocals");
    EXPECT_EQ (read->meta.tags, record.meta.tags);
    EXPECT_EQ (read->meta.description, "For a lead vocal.");
    ASSERT_EQ (read->values.size(), (int) std::size (values));
    for (int i = 0; i < (int) std::size (values); ++i)
        EXPECT_EQ ((double) read->values["v" + juce::String (i)], values[i]) << i;
}

TEST (PresetFile, OverwriteReplacesWholeAndLeavesNoTemporaryFile)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    const auto file = folder.getChildFile ("Bass.quarel");
    // A long old file with its own mode, so a write that left old bytes past the new end, or reset
    // permissions, would show.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content ", 1000)));
    ::chmod (file.getFullPathName().toRawUTF8(), 0640);

    ASSERT_TRUE (writePresetFile (file, smallRecord()));
    EXPECT_TRUE (bytesOf (file).startsWith ("<?xml"));
    EXPECT_TRUE (bytesOf (file).endsWith ("/>\r\n"));
    EXPECT_EQ (allNamesIn (folder), juce::StringArray ("Bass.quarel"));

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The replaced file keeps the 0640 mode it had before.
    EXPECT_EQ (info.st_mode & 0777, 0640u);
}

TEST (PresetFile, FailedWriteLeavesTargetAndNoTemporaryFile)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    // A folder at the target path and a missing parent folder both make the write fail, and
    // nothing new appears in the folder.
    ASSERT_TRUE (folder.getChildFile ("Taken.quarel").createDirectory());
    EXPECT_FALSE (writePresetFile (folder.getChildFile ("Taken.quarel"), smallRecord()));
    EXPECT_FALSE (writePresetFile (folder.getChildFile ("missing/x.quarel"), smallRecord()));
    EXPECT_EQ (allNamesIn (folder), juce::StringArray ("Taken.quarel"));
}

TEST (PresetFile, RefusesBrokenAndForeignFiles)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    const auto good = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QUARELPRESET a1Gain=\"1.0\" presetName=\"X\"/>\r\n");
    // Each text is empty, cut, malformed or foreign in one way. The reader must refuse all of them
    // rather than return a partial record.
    const std::pair<const char*, juce::String> cases[] = {
        { "empty", "" },
        { "blank", "  \r\n" },
        { "random", "q8#@!x\x01\x7f" },
        { "unclosed quote", "<QUARELPRESET a1Gain=\"1.0/>" },
        { "cut off after a value", "<QUARELPRESET a1Gain=\"1.0\"" },
        { "cut off in the close", "<QUARELPRESET a1Gain=\"1.0\" /" },
        { "cut off after a name", "<QUARELPRESET a1Gain=\"1.0\" b1Gain" },
        { "cut off after =", "<QUARELPRESET a1Gain=\"1.0\" b1Gain=" },
        { "value without quotes", "<QUARELPRESET a1Gain=\"1.0\" b1Gain=2/>" },
        { "stray character", "<QUARELPRESET a1Gain=\"1.0\" $ b1Gain=\"2.0\"/>" },
        { "unclosed root", "<QUARELPRESET a1Gain=\"1.0\">" },
        { "unclosed child", "<QUARELPRESET a1Gain=\"1.0\"><x>" },
        { "unknown entity", "<QUARELPRESET presetName=\"a&bogus;\"/>" },
        { "cut off declaration", "<?xml version=\"1.0\"" },
        { "another root", "<OTHER a1Gain=\"1.0\"/>" },
        { "processing instruction in the root", "<QUARELPRESET a1Gain=\"1.0\"><?\?>x</QUARELPRESET>" },  // JUCE's reader would never return
        { "reference cut off at the end", "<QUARELPRESET a1Gain=\"1.0\">&#x1" },  // JUCE's reader would step past the end
        { "cut in half", good.substring (0, good.length() / 2) },
    };

    for (const auto& [label, text] : cases)
    {
        const auto file = folder.getChildFile ("case.quarel");
        put (file, text);
        EXPECT_FALSE (readPresetFile (file).has_value()) << label;
    }

    // Each document built by hostileXmlDocuments around the good element's body must be refused.
    for (const auto& hostile : hostileXmlDocuments ("QUARELPRESET", good.fromFirstOccurrenceOf ("?>", false, false).trim().toStdString()))
    {
        const auto file = folder.getChildFile ("shared.quarel");
        ASSERT_TRUE (file.replaceWithData (hostile.text.data(), hostile.text.size()));
        EXPECT_FALSE (readPresetFile (file).has_value()) << hostile.name;
    }

    // A NUL byte at offset 60, inside an otherwise good file, makes it unreadable.
    juce::MemoryBlock withNul;
    withNul.append (good.toRawUTF8(), 60);
    withNul.append ("\0", 1);
    withNul.append (good.toRawUTF8() + 60, good.getNumBytesAsUTF8() - 60);
    ASSERT_TRUE (folder.getChildFile ("nul.quarel").replaceWithData (withNul.getData(), withNul.getSize()));
    EXPECT_FALSE (readPresetFile (folder.getChildFile ("nul.quarel")).has_value());

    // A folder, a missing file and a default File all give nothing.
    ASSERT_TRUE (folder.getChildFile ("folder.quarel").createDirectory());
    EXPECT_FALSE (readPresetFile (folder.getChildFile ("folder.quarel")).has_value());
    EXPECT_FALSE (readPresetFile (folder.getChildFile ("missing.quarel")).has_value());
    EXPECT_FALSE (readPresetFile (juce::File()).has_value());

    // A named pipe is not a regular file and is refused.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.quarel").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readPresetFile (folder.getChildFile ("fifo.quarel")).has_value());

    // Root can read a file whatever its mode, so the unreadable-file case runs only for other
    // users.
    if (::geteuid() != 0)
    {
        ASSERT_TRUE (folder.getChildFile ("locked.quarel").replaceWithText (good));
        ::chmod (folder.getChildFile ("locked.quarel").getFullPathName().toRawUTF8(), 0);
        EXPECT_FALSE (readPresetFile (folder.getChildFile ("locked.quarel")).has_value());
    }

    // The good text itself reads, which shows the failures above come from the damage and not the
    // setup.
    ASSERT_TRUE (folder.getChildFile ("good.quarel").replaceWithText (good));
    EXPECT_TRUE (readPresetFile (folder.getChildFile ("good.quarel")).has_value());
}

TEST (PresetFile, ReadsNamesAndValuesByTheRules)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    const auto read = [&] (const juce::String& fileName, const juce::String& text)
    {
        const auto file = folder.getChildFile (fileName);
        put (file, text);
        return readPresetFile (file);
    };

    // A lowercase root name is accepted, and without presetName the name comes from the file name.
    // Values are trimmed before parsing; text, "nan" and "inf" are dropped. Nothing is clamped at
    // this stage, so 1000 stays 1000.
    const auto lower = read ("Lower.quarel", "<quarelpreset a1Gain=\" -3.5 \" a2Gain=\"abc\" a3Gain=\"nan\" a4Gain=\"inf\""
                                             " b1Gain=\"1e999\" b2Gain=\"1000\" os=\"2\" bad=\"-\"/>");
    ASSERT_TRUE (lower.has_value());
    EXPECT_EQ (lower->name, "Lower");
    EXPECT_EQ (lower->meta.category, "User");
    EXPECT_TRUE (lower->meta.tags.isEmpty());
    EXPECT_EQ ((double) lower->values["a1Gain"], -3.5);
    EXPECT_FALSE (lower->values.contains ("a2Gain"));
    EXPECT_FALSE (lower->values.contains ("a3Gain"));
    EXPECT_FALSE (lower->values.contains ("a4Gain"));
    EXPECT_FALSE (lower->values.contains ("bad"));
    EXPECT_TRUE (std::isinf ((double) lower->values["b1Gain"]));
    EXPECT_EQ ((double) lower->values["b2Gain"], 1000.0);
    EXPECT_EQ ((double) lower->values["os"], 2.0);   // read, never applied

    // A present but empty presetName stays empty instead of falling back to the file name. A blank
    // category becomes User. Tags lose '#', are lowercased, split on comma or semicolon and
    // deduplicated.
    const auto emptyName = read ("Named.quarel", "<QUARELPRESET presetName=\"\" presetCategory=\"  \" presetTags=\"#Warm, warm; Bright\"/>");
    ASSERT_TRUE (emptyName.has_value());
    EXPECT_EQ (emptyName->name, "");
    EXPECT_EQ (emptyName->meta.category, "User");
    EXPECT_EQ (emptyName->meta.tags, juce::StringArray ({ "warm", "bright" }));

    // Reading keeps the spaces around a name, while writing trims them.
    const auto spaced = read ("Other.quarel", "<QUARELPRESET presetName=\" Lead \"/>");
    ASSERT_TRUE (spaced.has_value());
    EXPECT_EQ (spaced->name, " Lead ");
}

TEST (PresetFile, NewerFileKeepsItsNumbersOnRewrite)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    const auto file = folder.getChildFile ("New.quarel");
    // An unknown numeric attribute is kept, an unknown text attribute is dropped and the child
    // element is ignored. Rewriting keeps every kept number.
    put (file, "<QUARELPRESET hpfA=\"9\" futureKnob=\"2.5\" futureText=\"warm\" presetName=\"New\">\n"
                          "  <futureChild a=\"1\"/>\n</QUARELPRESET>\n");
    auto record = readPresetFile (file);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ ((double) record->values["hpfA"], 9.0);
    EXPECT_EQ ((double) record->values["futureKnob"], 2.5);
    EXPECT_FALSE (record->values.contains ("futureText"));

    ASSERT_TRUE (writePresetFile (file, *record));
    const auto again = readPresetFile (file);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ ((double) again->values["futureKnob"], 2.5);
    EXPECT_EQ ((double) again->values["hpfA"], 9.0);
}

TEST (PresetFile, NumbersSurviveRewritesUnchanged)
{
    // Small numbers are written with 20 decimals, more digits than JUCE's own reader keeps: a file read and
    // written again must hold the same text, and a parameter's float must come back as itself.
    const double values[] = { 6.990127681947399e-5, 1.2345678901234567e-4, (double) 0.7f, (double) 7.1234567e-5f,
                              1.0e-6, -3.5e-7, 123456.78901234567, 0.5, -12.0, 9.87654321e7 };
    PresetRecord record;
    record.name = "Numbers";
    const auto idOf = [] (size_t i) { return juce::Identifier ("v" + juce::String ((int) i)); };
    for (size_t i = 0; i < std::size (values); ++i)
        record.values.set (idOf (i), values[i]);

    // Works on bytes without a file; writing what was read must give the very same bytes.
    const auto bytes = presetFileBytes (record);
    ASSERT_TRUE (bytes.has_value());
    const auto second = readPresetBytes (*bytes, "Numbers");
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (presetFileBytes (*second), bytes);

    for (size_t i = 0; i < std::size (values); ++i)
    {
        const auto read = (double) second->values[idOf (i)];
        EXPECT_NEAR (read, values[i], std::abs (values[i]) * 1e-15) << values[i];
        // Casting back to float must give the original float, so parameter values survive a save
        // and load.
        EXPECT_EQ ((float) read, (float) values[i]) << values[i];
    }
}

TEST (PresetNames, Sanitise)
{
    // Names are trimmed and lose trailing dots and unsafe characters. Names left as only dots, or
    // as reserved device names like "con" and "Lpt9", become empty, while "COM10" is not reserved.
    // Leading dots stay, and the name is cut to 128 characters.
    const std::pair<juce::String, juce::String> cases[] = {
        { "  Bass  ", "Bass" },
        { "Mix...", "Mix" },
        { ". . .", "" },
        { "..", "" },
        { ".", "" },
        { "con", "" },
        { "Lpt9", "" },
        { "COM10", "COM10" },
        { "Aux bus", "Aux bus" },
        { "a/b", "ab" },
        { "..\\x", "..x" },
        { "\"#@,;:<>*^|?\\/", "" },
        { "~Warm", "~Warm" },
        { "Two\nlines\r", "Twolines" },
        { "\tTab ", "Tab" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xe9\x9f\xb3"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe9\x9f\xb3") },
        { juce::String::repeatedString ("x", 200), juce::String::repeatedString ("x", 128) },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (sanitisePresetName (input), expected) << input;

    // 100 wide characters are 300 bytes: cut to whole characters that fit the 255-byte limit.
    const auto wide = sanitisePresetName (juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 100));
    EXPECT_EQ (wide.length(), 82);
    EXPECT_LE ((int) wide.getNumBytesAsUTF8() + 7, 255);
    // The cut must fall between whole UTF-8 characters.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (wide.toRawUTF8(), (int) wide.getNumBytesAsUTF8()));
}

TEST (PresetNames, SafeNamesAndKeys)
{
    // Empty names, dot-only path parts and any forward slash are unsafe. A backslash, leading dots
    // and "..." are allowed.
    for (const auto* bad : { "", ".", "..", "a/b", "../outside", "/etc/passwd" })
        EXPECT_FALSE (isSafePresetName (bad)) << bad;
    for (const auto* good : { "~Warm", "..x", "...", "Bass", "a\\b" })
        EXPECT_TRUE (isSafePresetName (good)) << good;

    // Keys prefix "U:" for user and "F:" for factory presets.
    EXPECT_EQ (presetKey (true, "Bass"), "U:Bass");
    EXPECT_EQ (presetKey (false, "Init"), "F:Init");
    EXPECT_EQ (splitTags ("#Warm, warm; Bright"), juce::StringArray ({ "warm", "bright" }));
    // The quoted "b,c" stays one tag, quotes included. "A" repeats "a" ignoring case, and the
    // empty piece between the semicolons is dropped.
    EXPECT_EQ (splitTags (" ##a , \"b,c\" ;; A"), juce::StringArray ({ "a", "\"b,c\"" }));
    EXPECT_TRUE (splitTags ("").isEmpty());
    // Marks and blanks mixed at the front leave nothing behind that a second reading would strip.
    EXPECT_EQ (splitTags ("#\n#, # #x"), juce::StringArray ({ "x" }));
    // Splitting the joined result again must give the same list.
    for (const auto* text : { "-;#####\n\n\n####;--St5", " ##a , \"b,c\" ;; A", "#\t#Warm" })
        EXPECT_EQ (splitTags (splitTags (text).joinIntoString (", ")), splitTags (text)) << text;
}

TEST (FileSafety, RenameNeverReplaces)
{
    const SettingsSandbox sandbox;
    const auto& folder = sandbox.folder;
    folder.getChildFile ("bass.quarel").replaceWithText ("lower");
    folder.getChildFile ("Bass.quarel").replaceWithText ("upper");

    // The target exists, as a separate file here, so the rename is refused and both files keep
    // their contents.
    EXPECT_FALSE (renameWithoutReplacing (folder.getChildFile ("bass.quarel"), folder.getChildFile ("Bass.quarel")));
    EXPECT_EQ (folder.getChildFile ("bass.quarel").loadFileAsString(), "lower");
    EXPECT_EQ (folder.getChildFile ("Bass.quarel").loadFileAsString(), "upper");
    EXPECT_FALSE (isSameFile (folder.getChildFile ("bass.quarel"), folder.getChildFile ("Bass.quarel")));

    // With a free target, the rename moves the file and its old name is gone.
    EXPECT_TRUE (renameWithoutReplacing (folder.getChildFile ("bass.quarel"), folder.getChildFile ("Other.quarel")));
    EXPECT_EQ (folder.getChildFile ("Other.quarel").loadFileAsString(), "lower");
    EXPECT_FALSE (folder.getChildFile ("bass.quarel").exists());
}
