/*
 * Runs the settings layer against a real folder. Each case opens a SettingsSandbox, which points
 * the settings folder somewhere fresh. It then drives reads and writes through the settings free
 * functions and compares the results with what readDisk parses straight from the XML file. One
 * settings object serves every call until juce::DeletedAtShutdown::deleteAll or a new folder
 * override releases it, so several cases release it and read again to show that values come back
 * from disk. Damaged, linked, locked and unwritable files are set up by hand before the first
 * read, and flush waits out changes held back by a busy lock or folder. The process cases start
 * child clients on the same folder and check that no entry is lost.
 */
#include "DamagedSettings.h"
#include "LockHolder.h"
#include "SettingsSandbox.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsDocument.h"
#include "vesk/settings/SettingsFileLock.h"
#include "vesk/settings/SettingsKeys.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace settings = vesk::settings;
namespace keys = vesk::settings::keys;

namespace
{
    // The values on disk, read without our settings object.
    juce::StringPairArray readDisk (const juce::File& file)
    {
        // Only VALUE children of the root are collected, as name to val. A missing or unparsable
        // file yields an empty array, so every key then reads as an empty string, which later
        // checks treat as never written.
        juce::StringPairArray values;
        if (auto xml = juce::parseXML (file))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        return values;
    }

    // Writes a real file instead of trusting permission bits, because the process may still be
    // able to write where the bits say no. The probe is deleted whichever way the write went.
    bool canWriteInto (const juce::File& folder)
    {
        const auto probe = folder.getChildFile ("probe");
        const bool ok = probe.replaceWithText ("x");
        probe.deleteFile();
        return ok;
    }
}

// millisecondsBeforeSaving of 0 makes every change save at once instead of on a timer, keys
// compare case-sensitively, and no JUCE process lock is set in the options.
TEST (Settings, OptionsSaveAtOnceAsXmlWithCaseSensitiveKeys)
{
    const auto o = settings::options();
    EXPECT_EQ (o.applicationName, "settings");
    EXPECT_EQ (o.filenameSuffix, ".xml");
    EXPECT_EQ (o.folderName, "Vesk DSP/QUAREL EQ");
    EXPECT_EQ (o.millisecondsBeforeSaving, 0);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.processLock, nullptr);
}

// With nothing on disk, two flags default to true and the rest to false, lists come back empty,
// and lastUpdateCheck reads as the text "0" and as the number zero.
TEST (Settings, EmptyFolderGivesEveryDefault)
{
    SettingsSandbox sandbox;

    EXPECT_TRUE (settings::readBool (keys::tooltips));
    EXPECT_TRUE (settings::readBool (keys::checkForUpdates));
    for (auto* key : { keys::presetKeepOpen, keys::quickStartAtStartup, keys::quickStartSeen, keys::showHiddenPresets })
        EXPECT_FALSE (settings::readBool (key)) << key;
    // A per-version key that was never set reads false like any other missing flag.
    EXPECT_FALSE (settings::readBool (keys::criticalShown ("1.2.0")));

    for (auto* key : { keys::favourites, keys::recentPresets, keys::hiddenPresets })
        EXPECT_TRUE (settings::readList (key).isEmpty()) << key;

    EXPECT_EQ (settings::readText (keys::lastUpdateCheck), "0");
    EXPECT_EQ (settings::readInt64 (keys::lastUpdateCheck), 0);
    EXPECT_TRUE (settings::readText (keys::updateUrl).isEmpty());
    EXPECT_EQ (keys::criticalShown ("1.2.0"), "criticalShown_1.2.0");

    // The sandbox's folder override is what folder() reports, and a read alone leaves the folder
    // untouched.
    EXPECT_EQ (settings::folder(), sandbox.folder);
    EXPECT_FALSE (sandbox.settingsFile().exists()) << "reading must not create the file";
}

// Each write returns true once saved. Bools are stored as "0" or "1" and lists are joined with a
// newline. deleteAll then releases the shared object, so the reads after it must come from a new
// object loaded from disk.
TEST (Settings, EveryKindReachesDiskAtOnceAndSurvivesShutdown)
{
    SettingsSandbox sandbox;

    // file() hands out the same pointer on every call until the object is released.
    auto* first = settings::file();
    EXPECT_EQ (first, settings::file()) << "one object per process";
    EXPECT_EQ (settings::diskFile(), sandbox.settingsFile());

    EXPECT_TRUE (settings::write (keys::tooltips, false));
    EXPECT_TRUE (settings::write (keys::lastUpdateCheck, juce::String ("1765600000123")));
    // One callback changes two keys through the live PropertySet, and both are on disk as soon as
    // update returns true.
    EXPECT_TRUE (settings::update ([] (juce::PropertySet& p)
    {
        settings::setList (p, keys::favourites, { "U:Vocal Air", "F:Kick Weight" });
        p.setValue (keys::criticalShown ("2.0.0"), true);
    }));

    // On disk before any release: every write saved at once, in JUCE's PROPERTIES/VALUE form.
    const auto xml = juce::parseXML (sandbox.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    const auto disk = readDisk (sandbox.settingsFile());
    EXPECT_EQ (disk["tooltips"], "0");
    EXPECT_EQ (disk["lastUpdateCheck"], "1765600000123");
    EXPECT_EQ (disk["favourites"], "U:Vocal Air\nF:Kick Weight");
    EXPECT_EQ (disk["criticalShown_2.0.0"], "1");

    // Releases the settings object, so the next read has to build a fresh one from the saved file.
    juce::DeletedAtShutdown::deleteAll();

    EXPECT_FALSE (settings::readBool (keys::tooltips));
    EXPECT_EQ (settings::readInt64 (keys::lastUpdateCheck), 1765600000123);
    EXPECT_EQ (settings::readList (keys::favourites), juce::StringArray ({ "U:Vocal Air", "F:Kick Weight" }));
    EXPECT_TRUE (settings::readBool (keys::criticalShown ("2.0.0")));

    // The new object is released at the next shut-down too.
    EXPECT_TRUE (settings::write (keys::presetKeepOpen, true));
    // A second release shows that the object created after the first deleteAll was also registered
    // for shut-down. tooltips still reads false from disk after it.
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_TRUE (settings::readBool (keys::presetKeepOpen));
    EXPECT_FALSE (settings::readBool (keys::tooltips));
}

// A separate PropertiesFile saves a list between our writes. Our next read must show that list,
// and our next write must keep it instead of replacing the file with our older copy.
TEST (Settings, UpdateKeepsWhatAnotherWriterAddedSinceOurLastWrite)
{
    SettingsSandbox sandbox;
    ASSERT_TRUE (settings::write (keys::tooltips, false));

    {
        // Another process (a sandboxing host, or the other deliverable) with its own object on the same file.
        juce::PropertiesFile other (sandbox.settingsFile(), settings::options());
        // With these options setList saves at once, so the file has already changed when the block
        // ends.
        settings::setList (other, keys::favourites, { "F:Room Darken" });
    }

    EXPECT_EQ (settings::readList (keys::favourites), juce::StringArray ({ "F:Room Darken" })) << "a read sees it at once";
    EXPECT_FALSE (settings::readBool (keys::tooltips)) << "and what we wrote before";

    // Our object never set favourites, yet this write must leave that entry on disk.
    ASSERT_TRUE (settings::write (keys::presetKeepOpen, true));

    const auto disk = readDisk (sandbox.settingsFile());
    EXPECT_EQ (disk["favourites"], "F:Room Darken");
    EXPECT_EQ (disk["tooltips"], "0");
    EXPECT_EQ (disk["presetKeepOpen"], "1");
    EXPECT_EQ (settings::readList (keys::favourites), juce::StringArray ({ "F:Room Darken" }));
}

// While the lock is held, write and update return false and leave the disk alone, but the new
// values are visible in memory at once. After the lock is freed, flush must land every pending
// change.
TEST (Settings, AChangeWhileAnotherProcessHoldsTheLockWaitsOffTheCallerAndLandsAfterwards)
{
    SettingsSandbox sandbox;
    ASSERT_TRUE (settings::write (keys::quickStartSeen, true));

    // A lock of its own on the lock file excludes us as another process's would (flock: per open file).
    auto held = std::make_unique<settings::SettingsFileLock> (sandbox.folder.getChildFile ("settings.lock"));
    // The rest of the case means something only if this lock is really taken. From here on our own
    // writes cannot get it.
    ASSERT_TRUE (held->tryLock());

    EXPECT_FALSE (settings::write (keys::tooltips, false)) << "returns at once, not written";
    EXPECT_FALSE (settings::readBool (keys::tooltips)) << "readers see the change at once";
    // A reader on another thread still sees the value saved before the lock was taken while the
    // change waits.
    std::thread reader ([] { EXPECT_TRUE (settings::readBool (keys::quickStartSeen)); });
    reader.join();
    EXPECT_FALSE (settings::update ([] (juce::PropertySet& p) { settings::setList (p, keys::hiddenPresets, { "Room Darken" }); }));
    EXPECT_EQ (readDisk (sandbox.settingsFile())["tooltips"], "") << "never written without the lock";

    // Dropping the lock lets the pending changes go out. flush gets a bounded wait and returns
    // true only once nothing is left pending.
    held.reset();
    ASSERT_TRUE (settings::flush (20000));

    const auto disk = readDisk (sandbox.settingsFile());
    EXPECT_EQ (disk["tooltips"], "0");
    EXPECT_EQ (disk["hiddenPresets"], "Room Darken");
    EXPECT_EQ (disk["quickStartSeen"], "1");
}

// A write made inside an update callback must not stop the outer update from finishing. Both
// values are on disk once update returns true.
TEST (Settings, NestedUpdateRunsInsideTheOuterOne)
{
    SettingsSandbox sandbox;
    EXPECT_TRUE (settings::update ([] (juce::PropertySet& p)
    {
        p.setValue (keys::tooltips, false);
        settings::write (keys::presetKeepOpen, true);
    }));
    const auto disk = readDisk (sandbox.settingsFile());
    EXPECT_EQ (disk["tooltips"], "0");
    EXPECT_EQ (disk["presetKeepOpen"], "1");
}

TEST (Settings, WithoutOverrideTheFileLivesInHomeConfig)
{
    // A uniquely named folder under temp stands in for the home directory.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-home-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory());

    {
        // An empty override makes the folder resolve under the HOME set by HomeAt, as .config plus
        // the folder name from the options.
        const HomeAt homeAt (home.getFullPathName());
        settings::setFolderOverride ({});

        const auto expected = home.getChildFile (".config/Vesk DSP/QUAREL EQ");
        EXPECT_EQ (settings::folder(), expected);
        EXPECT_EQ (settings::diskFile(), expected.getChildFile ("settings.xml"));
        EXPECT_TRUE (settings::write (keys::quickStartSeen, true));
        EXPECT_EQ (readDisk (expected.getChildFile ("settings.xml"))["quickStartSeen"], "1");

        // Leave no object pointing into the temporary home.
        settings::setFolderOverride (home);
        settings::setFolderOverride ({});
    }

    home.deleteRecursively();
}

TEST (Settings, MissingEmptyOrFolderReadsAsDefaultsAndTheFirstWriteMakesTheFile)
{
    // Prepares the settings path before the first read in one of three ways: nothing there, a
    // zero-length file, or an empty directory where the file belongs.
    const std::pair<const char*, std::function<void (const juce::File&)>> cases[] = {
        { "missing", [] (const juce::File&) {} },
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); } },
        { "empty folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        SettingsSandbox sandbox;
        make (sandbox.settingsFile());

        EXPECT_TRUE (settings::readBool (keys::tooltips));
        EXPECT_TRUE (settings::readList (keys::favourites).isEmpty());

        EXPECT_TRUE (settings::write (keys::presetKeepOpen, true));
        // The write succeeds in all three cases, so even the empty directory ends up as a readable
        // settings file.
        EXPECT_EQ (readDisk (sandbox.settingsFile())["presetKeepOpen"], "1");
        EXPECT_TRUE (settings::readBool (keys::tooltips));
        // None of the three counts as damage, so no aside copy is kept.
        EXPECT_EQ (sandbox.folder.findChildFiles (juce::File::findFiles, false, "*damaged*").size(), 0) << "nothing to keep";
    }
}

// For each damaged sample, every entry point is tried as the first contact with the file. Each
// time the bytes must be copied aside unchanged as settings.damaged.xml and one log line written.
// Defaults must then apply, and a normal write must work afterwards.
TEST (Settings, DamagedFileIsKeptAsideLoggedAndTheDefaultsApplyThroughEveryReader)
{
    // Every way in: the first read of each kind, a write, and a file that turns bad under a running process.
    const std::pair<const char*, std::function<void()>> readers[] = {
        { "readBool", [] { EXPECT_TRUE (settings::readBool (keys::tooltips)); } },
        { "readList", [] { EXPECT_TRUE (settings::readList (keys::favourites).isEmpty()); } },
        { "readText", [] { EXPECT_EQ (settings::readText (keys::lastUpdateCheck), "0"); } },
        { "file", [] { EXPECT_FALSE (settings::file()->containsKey (keys::tooltips)); } },
        { "favourites", [] { EXPECT_TRUE (ostival::presets::favourites().isEmpty()); } },
        { "write", [] { settings::write (keys::presetKeepOpen, true); } },
        { "setFavourite", [] { ostival::presets::setFavourite ("U:Mine", true); } },
    };

    // For each damaged sample, the same set of readers is tried.
    for (const auto& damaged : damagedSettingsFiles())
    {
        for (const auto& [readerName, readThrough] : readers)
        {
            SCOPED_TRACE (juce::String (damaged.name) + " / " + readerName);
            // A fresh sandbox for each pair, so a copy left by an earlier pair cannot satisfy the
            // checks.
            SettingsSandbox sandbox;
            ASSERT_TRUE (sandbox.settingsFile().replaceWithData (damaged.bytes.data(), damaged.bytes.size()));

            // This call is the first to meet the damaged file. flush is awaited before checking
            // because the copy aside may be done with the saving work.
            readThrough();

            ASSERT_TRUE (settings::flush (20000));
            const auto aside = sandbox.folder.getChildFile ("settings.damaged.xml");
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.loadFileAsData (kept)) << "kept aside";
            EXPECT_EQ (kept, juce::MemoryBlock (damaged.bytes.data(), damaged.bytes.size())) << "byte for byte";
            EXPECT_TRUE (sandbox.folder.getChildFile ("logs/quarel.log").loadFileAsString().contains ("Settings file damaged"));

            // After recovery the default applies, and the next write replaces the damaged file
            // with a well-formed one.
            EXPECT_TRUE (settings::readBool (keys::tooltips));
            EXPECT_TRUE (settings::write (keys::quickStartSeen, true));
            EXPECT_EQ (readDisk (sandbox.settingsFile())["quickStartSeen"], "1");
        }
    }
}

// Damage found again and again in one running process keeps every copy. Names count up from
// settings.damaged.xml to -2 and -3, so no earlier copy is overwritten.
TEST (Settings, SeveralDamagedFilesAreAllKept)
{
    SettingsSandbox sandbox;
    const auto damaged = damagedSettingsFiles();
    ASSERT_TRUE (settings::write (keys::tooltips, false));

    for (size_t i = 0; i < 3; ++i)
    {
        // Another program damages the file under a running process: the next read notices.
        ASSERT_TRUE (sandbox.settingsFile().replaceWithData (damaged[i].bytes.data(), damaged[i].bytes.size()));
        // Reads true although false was written earlier, because the damaged contents are dropped
        // and the default applies.
        EXPECT_TRUE (settings::readBool (keys::tooltips)) << damaged[i].name;
        ASSERT_TRUE (settings::flush (20000));
    }

    const char* const names[] = { "settings.damaged.xml", "settings.damaged-2.xml", "settings.damaged-3.xml" };
    for (size_t i = 0; i < 3; ++i)
    {
        juce::MemoryBlock kept;
        ASSERT_TRUE (sandbox.folder.getChildFile (names[i]).loadFileAsData (kept)) << names[i];
        EXPECT_EQ (kept, juce::MemoryBlock (damaged[i].bytes.data(), damaged[i].bytes.size())) << names[i];
    }
    // The log gains exactly one line for each damaged file, three in all.
    EXPECT_EQ (juce::StringArray::fromLines (sandbox.folder.getChildFile ("logs/quarel.log").loadFileAsString().trim()).size(), 3)
        << "one line per damaged file";
}

// A named pipe at the settings path could block an ordinary open until a writer appears. Here the
// read still returns the default, and the pipe is moved aside as damaged, so the next write
// creates a regular file.
TEST (Settings, FifoInPlaceOfTheFileNeverBlocksAReader)
{
    SettingsSandbox sandbox;
    ASSERT_EQ (::mkfifo (sandbox.settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (settings::readBool (keys::tooltips));
    ASSERT_TRUE (settings::flush (20000));
    EXPECT_TRUE (sandbox.folder.getChildFile ("settings.damaged.xml").exists());
    EXPECT_TRUE (settings::write (keys::tooltips, false));
    EXPECT_EQ (readDisk (sandbox.settingsFile())["tooltips"], "0");
}

// A directory with content at the file's path is neither moved nor removed. Writes return false,
// the value stays in memory, and the child file survives.
TEST (Settings, FolderWithContentInPlaceOfTheFileIsLeftAloneAndValuesStayInMemory)
{
    SettingsSandbox sandbox;
    ASSERT_TRUE (sandbox.settingsFile().getChildFile ("keep.txt").create());

    EXPECT_TRUE (settings::readBool (keys::tooltips));
    EXPECT_FALSE (settings::write (keys::tooltips, false));
    EXPECT_FALSE (settings::readBool (keys::tooltips));
    EXPECT_TRUE (sandbox.settingsFile().getChildFile ("keep.txt").existsAsFile());
}

// Tries two ways of making the folder refuse writes. In each, changes must stay in memory, be
// reported as pending, and all be saved with the next write once writing works again.
TEST (Settings, UnwritableFolderKeepsValuesInMemoryAndTheRetrySaves)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> block;   // false: cannot block here
        std::function<void (const juce::File&)> unblock;
    };

    const Case cases[] = {
        { "read-only folder",
          [] (const juce::File& folder)
          {
              ::chmod (folder.getFullPathName().toRawUTF8(), 0500);
              return ! canWriteInto (folder); // root writes anyway
          },
          [] (const juce::File& folder) { ::chmod (folder.getFullPathName().toRawUTF8(), 0700); } },
        { "file in place of the folder",
          [] (const juce::File& folder) { return folder.deleteRecursively() && folder.replaceWithText ("x"); },
          [] (const juce::File& folder) { folder.deleteFile(); folder.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsSandbox sandbox;
        ASSERT_TRUE (settings::write (keys::quickStartSeen, true));

        // When the folder cannot be blocked, as noted for root, the change is undone and the case
        // is skipped.
        if (! c.block (sandbox.folder))
        {
            c.unblock (sandbox.folder);
            continue;
        }

        EXPECT_FALSE (settings::write (keys::tooltips, false));
        EXPECT_FALSE (settings::readBool (keys::tooltips));
        // A zero-wait flush returns false while a change is still held back.
        EXPECT_FALSE (settings::flush (0)) << "pending";

        // A second change while the first is still unsaved must not reload the older disk values over it.
        EXPECT_FALSE (settings::update ([] (juce::PropertySet& p) { settings::setList (p, keys::hiddenPresets, { "Room Darken" }); }));
        EXPECT_FALSE (settings::readBool (keys::tooltips));

        // Once the folder takes it, the next change writes the pending ones with it.
        c.unblock (sandbox.folder);
        // This write carries both earlier pending changes with it.
        EXPECT_TRUE (settings::write (keys::presetKeepOpen, true));

        const auto disk = readDisk (sandbox.settingsFile());
        EXPECT_EQ (disk["tooltips"], "0");
        EXPECT_EQ (disk["hiddenPresets"], "Room Darken");
        EXPECT_EQ (disk["presetKeepOpen"], "1");
        // A folder deleted with the file in it takes the earlier values along: memory follows the disk.
        EXPECT_EQ (disk["quickStartSeen"], juce::String (c.name) == "read-only folder" ? "1" : "");
    }
}

// A dotfiles manager keeps settings.xml as a link to its own copy: a write goes through the link, or links, to
// that copy, and the link stays a link.
TEST (Settings, ALinkedFileIsWrittenThroughTheLink)
{
    // A name for the trace, plus a function that places a link at the settings path pointing at
    // the kept copy.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& link, const juce::File& kept)> makeLink;
    };

    // GoogleTest's ASSERT macros need a function that returns void, hence a lambda.
    const auto link = [] (const juce::String& target, const juce::File& at)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
    };
    // An absolute target, a relative target resolved from the link's folder, and a two-step chain
    // that ends at the kept copy.
    const Case cases[] = {
        { "absolute", [&] (const juce::File& l, const juce::File& kept) { link (kept.getFullPathName(), l); } },
        { "relative", [&] (const juce::File& l, const juce::File&) { link ("dotfiles/quarel.xml", l); } },
        { "link to a link", [&] (const juce::File& l, const juce::File& kept)
          {
              link ("middle.xml", l);
              link (kept.getFullPathName(), l.getSiblingFile ("middle.xml"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsSandbox sandbox;
        const auto kept = sandbox.folder.getChildFile ("dotfiles/quarel.xml");
        ASSERT_TRUE (kept.getParentDirectory().createDirectory());
        // The copy already holds a favourite, so the read through the link can be checked and the
        // later writes must keep it.
        ASSERT_TRUE (kept.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"favourites\" val=\"F:Kept\"/></PROPERTIES>\n"));
        c.makeLink (sandbox.settingsFile(), kept);
        // The link text is taken before any write, to show that the writes leave it unchanged.
        const auto linkText = sandbox.settingsFile().getNativeLinkedTarget();

        EXPECT_EQ (settings::readList (keys::favourites), juce::StringArray ("F:Kept")) << "read through the link";
        ASSERT_TRUE (settings::write (keys::tooltips, false));
        ASSERT_TRUE (settings::write (keys::presetKeepOpen, true));

        EXPECT_TRUE (sandbox.settingsFile().isSymbolicLink());
        EXPECT_EQ (sandbox.settingsFile().getNativeLinkedTarget(), linkText);
        const auto disk = readDisk (kept);
        EXPECT_EQ (disk["tooltips"], "0");
        EXPECT_EQ (disk["presetKeepOpen"], "1");
        EXPECT_EQ (disk["favourites"], "F:Kept");
        // The search is not recursive, so the kept copy under dotfiles is not counted. The link,
        // plus middle.xml for the chain, should be the only .xml entries, so no saved file
        // replaced the link or sits beside it.
        EXPECT_EQ (sandbox.folder.findChildFiles (juce::File::findFiles, false, "*.xml").size(),
                   juce::String (c.name) == "link to a link" ? 2 : 1) << "no copy beside the link";
    }
}

// splitList breaks at \n, \r\n and a lone \r. It drops entries that are empty or only whitespace,
// but keeps the spaces around entries that have content. joinList joins with \n.
TEST (Settings, ListsSplitAtEveryLineEndAndDropBlankEntries)
{
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "", {} },
        { "U:A", { "U:A" } },
        { "U:A\nF:B", { "U:A", "F:B" } },
        { "U:A\r\nF:B\r\n", { "U:A", "F:B" } },
        { "U:A\rF:B", { "U:A", "F:B" } },
        { "\n\n  \n\t\nU:A\n \r\n\rF:B\n\n", { "U:A", "F:B" } },
        { " U:A with spaces ", { " U:A with spaces " } },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (settings::splitList (text), expected) << juce::String (text).replace ("\r", "\\r").replace ("\n", "\\n");

    EXPECT_EQ (settings::joinList ({ "U:A", "F:B" }), "U:A\nF:B");

    SettingsSandbox sandbox;
    // Text with mixed line ends, written as a plain string, still reads back as a clean two-entry
    // list.
    settings::write (keys::recentPresets, juce::String ("F:B\r\n\r\n  \r\nU:A\r"));
    EXPECT_EQ (settings::readList (keys::recentPresets), juce::StringArray ({ "F:B", "U:A" }));
}

// readInt64 accepts text only when all of it, once trimmed, is an integer. For example " 42 "
// gives 42, while "12abc", "1.5" and "-" each give 0.
TEST (Settings, NumbersReadAsZeroUnlessTheTextIsANumber)
{
    SettingsSandbox sandbox;
    const std::pair<const char*, juce::int64> cases[] = {
        { "1765600000123", 1765600000123 }, { " 42 ", 42 }, { "0", 0 }, { "", 0 },
        { "abc", 0 }, { "12abc", 0 }, { "1.5", 0 }, { "-", 0 },
    };
    for (const auto& [text, expected] : cases)
    {
        // Every case overwrites the same key before reading it.
        settings::write (keys::lastUpdateCheck, juce::String (text));
        EXPECT_EQ (settings::readInt64 (keys::lastUpdateCheck), expected) << text;
    }
}

// Each sandbox sets its own folder override, and changing the override releases the cached object.
// Reads therefore follow the second folder's defaults, then the first folder's saved value once it
// is set again.
TEST (Settings, ANewFolderOverrideReleasesTheObject)
{
    SettingsSandbox first;
    settings::write (keys::tooltips, false);

    SettingsSandbox second;
    EXPECT_EQ (settings::diskFile(), second.settingsFile());
    EXPECT_TRUE (settings::readBool (keys::tooltips));

    settings::setFolderOverride (first.folder);
    EXPECT_FALSE (settings::readBool (keys::tooltips));
}

namespace
{
    // Another process on the same settings folder (tests/process/SettingsClient.cpp), as a second host.
    std::unique_ptr<juce::ChildProcess> startClient (const juce::File& folder, const juce::StringArray& changes)
    {
        // The command is the client executable, then the folder, then one argument for each
        // change.
        juce::StringArray command { testpaths::settingsClient(), folder.getFullPathName() };
        command.addArray (changes);
        auto process = std::make_unique<juce::ChildProcess>();
        EXPECT_TRUE (process->start (command));  // stdout too: the exit stamp
        return process;
    }

    void expectCleanFinish (juce::ChildProcess& process)
    {
        // Waits a bounded time for the exit. A non-zero code prints the client's output to show
        // the cause.
        EXPECT_TRUE (process.waitForProcessToFinish (180000));
        EXPECT_EQ (process.getExitCode(), 0u) << process.readAllProcessOutput();
    }

    juce::StringArray diskList (const SettingsSandbox& sandbox, const char* key)
    {
        // Reads the list as stored on disk, without going through the settings object.
        return settings::splitList (readDisk (sandbox.settingsFile())[key]);
    }
}

// Eight clients each add fifty favourites while this process adds twenty. All 8 × 50 + 20 = 420
// distinct entries must end up on disk, next to the tooltips value written first.
TEST (SettingsProcesses, ManyProcessesChangingBackToBackLoseNoEntry)
{
    SettingsSandbox sandbox;
    ASSERT_TRUE (settings::write (keys::tooltips, false));

    constexpr int processes = 8, perProcess = 50, ours = 20;
    std::vector<std::unique_ptr<juce::ChildProcess>> clients;
    for (int p = 0; p < processes; ++p)
        clients.push_back (startClient (sandbox.folder, { "favs=U:p" + juce::String (p) + "-:" + juce::String (perProcess) }));

    // This process keeps changing and reading meanwhile, as the host's message thread would.
    for (int i = 0; i < ours; ++i)
    {
        // Each change is read back at once, interleaved with the clients' saves.
        ostival::presets::setFavourite ("U:ours-" + juce::String (i), true);
        EXPECT_TRUE (ostival::presets::favourites().contains ("U:ours-" + juce::String (i)));
    }

    for (auto& client : clients)
        expectCleanFinish (*client);
    // Waits until none of our own changes are left pending before the disk is read.
    ASSERT_TRUE (settings::flush (20000));

    const auto onDisk = diskList (sandbox, keys::favourites);
    EXPECT_EQ (onDisk.size(), processes * perProcess + ours);
    for (int p = 0; p < processes; ++p)
        for (int i = 0; i < perProcess; ++i)
            EXPECT_TRUE (onDisk.contains ("U:p" + juce::String (p) + "-" + juce::String (i))) << p << "-" << i;
    for (int i = 0; i < ours; ++i)
        EXPECT_TRUE (onDisk.contains ("U:ours-" + juce::String (i))) << i;
    EXPECT_EQ (readDisk (sandbox.settingsFile())["tooltips"], "0");
    // The settings object's view must match the file, including the clients' entries.
    EXPECT_EQ (ostival::presets::favourites(), onDisk) << "a read sees the other processes' entries";
}

// A host exiting while another process holds the settings lock: JUCE's shut-down and the unload after it wait
// one second in all, and the change that is still pending is logged.
TEST (SettingsProcesses, AHostExitWaitsOneSecondAtMostForAHeldLock)
{
    SettingsSandbox sandbox;
    // From the moment the client starts its exit (it prints the steady clock, shared by every process on this
    // machine) to the moment it has ended: start-up time, which varies a lot under load, stays out.
    const auto exitTakesMs = [&] (const juce::String& change)
    {
        // The client takes the host-exit path with a single change to save on its way out.
        const auto client = startClient (sandbox.folder, { "--host-exit", change });
        expectCleanFinish (*client);
        const auto ended = std::chrono::steady_clock::now().time_since_epoch();
        const auto output = client->readAllProcessOutput();
        // The client prints steady-clock nanoseconds after "exit from ". That value is subtracted
        // from our own steady-clock reading taken after the client ended, and dividing by 1e6
        // gives milliseconds.
        const auto from = output.fromFirstOccurrenceOf ("exit from ", false, false).getLargeIntValue();
        EXPECT_GT (from, 0) << output;
        return (double) (std::chrono::duration_cast<std::chrono::nanoseconds> (ended).count() - from) / 1.0e6;
    };

    // A baseline exit with the lock free, whose change reaches disk.
    const auto freeMs = exitTakesMs ("fav+=F:Free");
    EXPECT_EQ (diskList (sandbox, keys::favourites), juce::StringArray ("F:Free"));

    double heldMs = 0;
    {
        // The lock is held from outside this process, so the client's exit finds it taken.
        LockHolder holder (sandbox.folder.getChildFile ("settings.lock"));
        ASSERT_TRUE (holder.holds()) << "flock (util-linux) runs";
        heldMs = exitTakesMs ("fav+=F:Held");
    }

    std::cout << "host exit: " << freeMs << " ms, with the settings lock held elsewhere " << heldMs << " ms\n";
    // Comparing with the free exit takes out the ordinary exit cost. The held case may add less
    // than 1500 ms but must last at least 990 ms, one second less a small margin.
    EXPECT_LT (heldMs - freeMs, 1500.0) << "one wait of at most a second";
    EXPECT_GE (heldMs, 990.0) << "the pending change is given its second";
    EXPECT_EQ (diskList (sandbox, keys::favourites), juce::StringArray ("F:Free")) << "never written without the lock";
    EXPECT_TRUE (sandbox.folder.getChildFile ("logs/quarel.log").loadFileAsString().contains ("Settings changes not written"));
}

TEST (SettingsProcesses, TwoHostsTogglingFavouritesAndHidingPresetsKeepEachOthersChanges)
{
    SettingsSandbox sandbox;
    const auto& factory = ostival::presets::factoryPresets();
    // The hide changes reach index firstHidden + 4, which is 6 for the second host, so seven
    // presets are needed.
    ASSERT_GE (factory.size(), 7u);

    // The reproduction: this host has read the lists, host B adds a favourite, then this host adds one.
    EXPECT_TRUE (ostival::presets::favourites().isEmpty());
    // Host B runs to completion after this host has already read the lists.
    expectCleanFinish (*startClient (sandbox.folder, { "fav+=F:B" }));
    ostival::presets::setFavourite ("F:A", true);
    // This host's add must keep B's entry, and both appear in the order they were added.
    EXPECT_EQ (diskList (sandbox, keys::favourites), juce::StringArray ("F:B", "F:A"));

    // Now two at once, each starring, un-starring, hiding and un-hiding its own presets.
    auto changesOf = [&] (const juce::String& host, size_t firstHidden)
    {
        juce::StringArray changes;
        // Adds twenty entries, F:<host>0 to F:<host>19, then removes the odd-numbered ten.
        for (int i = 0; i < 20; ++i)
            changes.add ("fav+=F:" + host + juce::String (i));
        for (int i = 1; i < 20; i += 2)
            changes.add ("fav-=F:" + host + juce::String (i));
        // Hides indexes firstHidden, +2 and +4, then unhides +2. For A (1) that leaves 1 and 5
        // hidden, and for B (2) it leaves 2 and 6.
        for (size_t i = firstHidden; i < firstHidden + 6; i += 2)
            changes.add ("hide=" + factory[i].name);
        changes.add ("unhide=" + factory[firstHidden + 2].name);
        // Removes F:A or F:B, left from the first part, so only the ten even entries of each host
        // remain.
        changes.add ("fav-=F:" + host);
        return changes;
    };
    auto a = startClient (sandbox.folder, changesOf ("A", 1));
    auto b = startClient (sandbox.folder, changesOf ("B", 2));
    expectCleanFinish (*a);
    expectCleanFinish (*b);

    const auto favourites = diskList (sandbox, keys::favourites);
    for (const juce::String host : { "A", "B" })
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (favourites.contains ("F:" + host + juce::String (i)), i % 2 == 0) << host << i;
    EXPECT_FALSE (favourites.contains ("F:A"));
    EXPECT_FALSE (favourites.contains ("F:B"));
    // Ten even entries from each of the two hosts, twenty in all.
    EXPECT_EQ (favourites.size(), 20);

    auto hidden = diskList (sandbox, keys::hiddenPresets);
    // Sorting both sides makes the check ignore the order in which the two hosts wrote.
    hidden.sort (false);
    juce::StringArray expectedHidden { factory[1].name, factory[5].name, factory[2].name, factory[6].name };
    expectedHidden.sort (false);
    EXPECT_EQ (hidden, expectedHidden);
    EXPECT_EQ (ostival::presets::favourites(), favourites) << "and this host reads them";
}
