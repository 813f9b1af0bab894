#include "SettingsSandbox.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsFileLock.h"
#include "vesk/settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace settings = vesk::settings;
namespace keys = vesk::settings::keys;

namespace
{
    // The values on disk, read without our settings object.
    juce::StringPairArray readDisk (const juce::File& file)
    {
        juce::StringPairArray values;
        if (auto xml = juce::parseXML (file))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        return values;
    }

    bool canWriteInto (const juce::File& folder)
    {
        const auto probe = folder.getChildFile ("probe");
        const bool ok = probe.replaceWithText ("x");
        probe.deleteFile();
        return ok;
    }
}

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

TEST (Settings, EmptyFolderGivesEveryDefault)
{
    SettingsSandbox sandbox;

    EXPECT_TRUE (settings::readBool (keys::tooltips));
    EXPECT_TRUE (settings::readBool (keys::checkForUpdates));
    for (auto* key : { keys::presetKeepOpen, keys::quickStartAtStartup, keys::quickStartSeen, keys::showHiddenPresets })
        EXPECT_FALSE (settings::readBool (key)) << key;
    EXPECT_FALSE (settings::readBool (keys::criticalShown ("1.2.0")));

    for (auto* key : { keys::favourites, keys::recentPresets, keys::hiddenPresets })
        EXPECT_TRUE (settings::readList (key).isEmpty()) << key;

    EXPECT_EQ (settings::readText (keys::lastUpdateCheck), "0");
    EXPECT_EQ (settings::readInt64 (keys::lastUpdateCheck), 0);
    EXPECT_TRUE (settings::readText (keys::updateUrl).isEmpty());
    EXPECT_EQ (keys::criticalShown ("1.2.0"), "criticalShown_1.2.0");

    EXPECT_EQ (settings::folder(), sandbox.folder);
    EXPECT_FALSE (sandbox.settingsFile().exists()) << "reading must not create the file";
}

TEST (Settings, EveryKindReachesDiskAtOnceAndSurvivesShutdown)
{
    SettingsSandbox sandbox;

    auto* first = settings::file();
    EXPECT_EQ (first, settings::file()) << "one object per process";
    EXPECT_EQ (first->getFile(), sandbox.settingsFile());

    EXPECT_TRUE (settings::write (keys::tooltips, false));
    EXPECT_TRUE (settings::write (keys::lastUpdateCheck, juce::String ("1765600000123")));
    EXPECT_TRUE (settings::update ([] (juce::PropertiesFile& p)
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

    juce::DeletedAtShutdown::deleteAll();

    EXPECT_FALSE (settings::readBool (keys::tooltips));
    EXPECT_EQ (settings::readInt64 (keys::lastUpdateCheck), 1765600000123);
    EXPECT_EQ (settings::readList (keys::favourites), juce::StringArray ({ "U:Vocal Air", "F:Kick Weight" }));
    EXPECT_TRUE (settings::readBool (keys::criticalShown ("2.0.0")));

    // The new object is released at the next shut-down too.
    EXPECT_TRUE (settings::write (keys::presetKeepOpen, true));
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_TRUE (settings::readBool (keys::presetKeepOpen));
    EXPECT_FALSE (settings::readBool (keys::tooltips));
}

TEST (Settings, UpdateKeepsWhatAnotherWriterAddedSinceOurLastWrite)
{
    SettingsSandbox sandbox;
    ASSERT_TRUE (settings::write (keys::tooltips, false));

    {
        // Another process (a sandboxing host, or the other deliverable) with its own object on the same file.
        juce::PropertiesFile other (sandbox.settingsFile(), settings::options());
        settings::setList (other, keys::favourites, { "F:Room Darken" });
    }

    ASSERT_TRUE (settings::write (keys::presetKeepOpen, true));

    const auto disk = readDisk (sandbox.settingsFile());
    EXPECT_EQ (disk["favourites"], "F:Room Darken");
    EXPECT_EQ (disk["tooltips"], "0");
    EXPECT_EQ (disk["presetKeepOpen"], "1");
    EXPECT_EQ (settings::readList (keys::favourites), juce::StringArray ({ "F:Room Darken" }));
}

TEST (Settings, ProcessesAddingFavouritesAtOnceLoseNone)
{
    SettingsSandbox sandbox;
    settings::file();

    constexpr int processes = 4, perProcess = 25;
    std::vector<pid_t> children;

    for (int p = 0; p < processes; ++p)
    {
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            // A pause between changes, as between clicks: the test is about lost changes, not about starving a
            // writer past the lock's time-out with back-to-back writes.
            for (int i = 0; i < perProcess; ++i)
            {
                settings::update ([&] (juce::PropertiesFile& props)
                {
                    auto list = settings::listIn (props, keys::favourites);
                    list.add ("U:p" + juce::String (p) + "-" + juce::String (i));
                    settings::setList (props, keys::favourites, list);
                });
                juce::Thread::sleep (10);
            }
            ::_exit (0);
        }
        children.push_back (pid);
    }

    for (auto pid : children)
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    const auto onDisk = settings::splitList (readDisk (sandbox.settingsFile())["favourites"]);
    EXPECT_EQ (onDisk.size(), processes * perProcess);
    for (int p = 0; p < processes; ++p)
        for (int i = 0; i < perProcess; ++i)
            EXPECT_TRUE (onDisk.contains ("U:p" + juce::String (p) + "-" + juce::String (i)));
}

TEST (Settings, UpdateGoesOnWhenTheLockIsHeldTooLong)
{
    SettingsSandbox sandbox;
    const settings::SettingsFileLock held (sandbox.folder.getChildFile ("settings.lock"), 0);
    ASSERT_TRUE (held.isLocked());

    EXPECT_FALSE (settings::SettingsFileLock (sandbox.folder.getChildFile ("settings.lock"), 0).isLocked());
    EXPECT_TRUE (settings::write (keys::tooltips, false));
    EXPECT_EQ (readDisk (sandbox.settingsFile())["tooltips"], "0");
}

TEST (Settings, NestedUpdateRunsInsideTheOuterOne)
{
    SettingsSandbox sandbox;
    EXPECT_TRUE (settings::update ([] (juce::PropertiesFile& p)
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
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-home-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory());

    {
        const HomeAt homeAt (home.getFullPathName());
        settings::setFolderOverride ({});

        const auto expected = home.getChildFile (".config/Vesk DSP/QUAREL EQ");
        EXPECT_EQ (settings::folder(), expected);
        EXPECT_EQ (settings::file()->getFile(), expected.getChildFile ("settings.xml"));
        EXPECT_TRUE (settings::write (keys::quickStartSeen, true));
        EXPECT_EQ (readDisk (expected.getChildFile ("settings.xml"))["quickStartSeen"], "1");

        // Leave no object pointing into the temporary home.
        settings::setFolderOverride (home);
        settings::setFolderOverride ({});
    }

    home.deleteRecursively();
}

TEST (Settings, BadFilesReadAsDefaultsAndTheFirstWriteReplacesThem)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };

    const Case cases[] = {
        { "missing", [] (const juce::File&) {} },
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); } },
        { "not XML", [] (const juce::File& f) { f.replaceWithText ("tooltips=0\nfavourites=F:Kick"); } },
        { "truncated XML", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"tooltips\" va"); } },
        { "another root", [] (const juce::File& f) { f.replaceWithText ("<OTHER><VALUE name=\"tooltips\" val=\"0\"/></OTHER>"); } },
        { "binary", [] (const juce::File& f)
          {
              std::vector<juce::uint8> bytes (4096);
              juce::Random random (7);
              for (auto& b : bytes)
                  b = (juce::uint8) random.nextInt (256);
              f.replaceWithData (bytes.data(), bytes.size());
          } },
        { "empty folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsSandbox sandbox;
        c.make (sandbox.settingsFile());

        EXPECT_TRUE (settings::readBool (keys::tooltips));
        EXPECT_TRUE (settings::readList (keys::favourites).isEmpty());

        EXPECT_TRUE (settings::write (keys::presetKeepOpen, true));
        EXPECT_EQ (readDisk (sandbox.settingsFile())["presetKeepOpen"], "1");
        EXPECT_TRUE (settings::readBool (keys::tooltips));
    }
}

TEST (Settings, FolderWithContentInPlaceOfTheFileIsLeftAloneAndValuesStayInMemory)
{
    SettingsSandbox sandbox;
    ASSERT_TRUE (sandbox.settingsFile().getChildFile ("keep.txt").create());

    EXPECT_TRUE (settings::readBool (keys::tooltips));
    EXPECT_FALSE (settings::write (keys::tooltips, false));
    EXPECT_FALSE (settings::readBool (keys::tooltips));
    EXPECT_TRUE (sandbox.settingsFile().getChildFile ("keep.txt").existsAsFile());
}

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

        if (! c.block (sandbox.folder))
        {
            c.unblock (sandbox.folder);
            continue;
        }

        EXPECT_FALSE (settings::write (keys::tooltips, false));
        EXPECT_FALSE (settings::readBool (keys::tooltips));
        EXPECT_TRUE (settings::file()->needsToBeSaved());

        // A second change while the first is still unsaved must not reload the older disk values over it.
        EXPECT_FALSE (settings::update ([] (juce::PropertiesFile& p) { settings::setList (p, keys::hiddenPresets, { "Room Darken" }); }));
        EXPECT_FALSE (settings::readBool (keys::tooltips));

        c.unblock (sandbox.folder);
        EXPECT_TRUE (settings::file()->saveIfNeeded());

        const auto disk = readDisk (sandbox.settingsFile());
        EXPECT_EQ (disk["tooltips"], "0");
        EXPECT_EQ (disk["hiddenPresets"], "Room Darken");
        EXPECT_EQ (disk["quickStartSeen"], "1");
    }
}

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
    settings::write (keys::recentPresets, juce::String ("F:B\r\n\r\n  \r\nU:A\r"));
    EXPECT_EQ (settings::readList (keys::recentPresets), juce::StringArray ({ "F:B", "U:A" }));
}

TEST (Settings, NumbersReadAsZeroUnlessTheTextIsANumber)
{
    SettingsSandbox sandbox;
    const std::pair<const char*, juce::int64> cases[] = {
        { "1765600000123", 1765600000123 }, { " 42 ", 42 }, { "0", 0 }, { "", 0 },
        { "abc", 0 }, { "12abc", 0 }, { "1.5", 0 }, { "-", 0 },
    };
    for (const auto& [text, expected] : cases)
    {
        settings::write (keys::lastUpdateCheck, juce::String (text));
        EXPECT_EQ (settings::readInt64 (keys::lastUpdateCheck), expected) << text;
    }
}

TEST (Settings, ANewFolderOverrideReleasesTheObject)
{
    SettingsSandbox first;
    settings::write (keys::tooltips, false);

    SettingsSandbox second;
    EXPECT_EQ (settings::file()->getFile(), second.settingsFile());
    EXPECT_TRUE (settings::readBool (keys::tooltips));

    settings::setFolderOverride (first.folder);
    EXPECT_FALSE (settings::readBool (keys::tooltips));
}
