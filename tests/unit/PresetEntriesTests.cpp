/*
 * Tests presetEntries, which turns the factory list and the user preset folder into one list of
 * entries for a processor's parameters. Factory entries come first, numbered by their place in the
 * factory list. User files follow in file-name order, numbered among themselves. Each entry
 * carries a full value set: one value per stored parameter, defaults for what a preset lacks, and
 * excluded parameters left out. Hidden factory presets are dropped unless hidden ones are shown,
 * and unreadable user files are skipped and logged.
 */
#include "LogSandbox.h"
#include "SettingsSandbox.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/PresetRows.h"
#include "presets/ValueRule.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsKeys.h"

#include <gtest/gtest.h>

using namespace ostival::presets;
namespace keys = vesk::settings::keys;

namespace
{
// Returns a pointer into entries, which stays valid only while that vector is unchanged. Returns
// null when no entry has exactly this name.
const PresetEntry* findEntry (const std::vector<PresetEntry>& entries, const juce::String& name)
{
    for (const auto& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Written as a hand-edited file might hold it: the store itself keeps only exact factory names.
void hide (const juce::StringArray& names) { vesk::settings::write (keys::hiddenPresets, vesk::settings::joinList (names)); }
}

TEST (PresetEntries, FactoryPresetsWithFullValueSets)
{
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    const auto entries = presetEntries (processor.parameters);

    // The fresh sandbox has no user files, so all 61 entries are factory presets.
    ASSERT_EQ (entries.size(), 61u);
    const auto stored = storedParameters (processor.parameters);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        SCOPED_TRACE (e.name);
        EXPECT_FALSE (e.isUser);
        EXPECT_EQ (e.index, (int) i);
        EXPECT_EQ (e.name, factoryPresets()[i].name);
        EXPECT_EQ (e.category, factoryPresets()[i].category);
        EXPECT_FALSE (e.hidden);
        // Each value set matches storedParameters in size and ids, and no excluded id slips in.
        EXPECT_EQ (e.values.size(), stored.size());
        for (auto* p : stored)
            EXPECT_TRUE (e.values.contains (p->getParameterID())) << p->getParameterID();
        for (const auto& id : excludedParameterIds())
            EXPECT_FALSE (e.values.contains (id)) << id;
    }

    // Only these six factory positions open quick-start tiles. An entry's quickStartIndex is its
    // position in this array, so entry 19 gets 2 and entry 48 gets 5; every other entry gets -1.
    const int quickStarts[] = { 1, 10, 19, 30, 41, 48 };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto tile = std::find (std::begin (quickStarts), std::end (quickStarts), (int) i);
        EXPECT_EQ (entries[i].quickStartIndex, tile == std::end (quickStarts) ? -1 : (int) (tile - std::begin (quickStarts)));
    }

    // Stored values as given, every other one its default.
    const auto& sheen = entries[1].values;
    EXPECT_EQ ((double) sheen["a1Gain"], 1.0);
    EXPECT_EQ ((double) sheen["a4Freq"], 16000.0);
    EXPECT_EQ ((double) sheen["a2Gain"], 0.0);
    EXPECT_EQ ((double) sheen["a2Freq"], 560.0);
    EXPECT_EQ ((double) sheen["a1On"], 1.0);
    EXPECT_EQ ((double) sheen["iron"], 1.0);
    EXPECT_EQ ((double) sheen["drive"], 3.0);
    EXPECT_EQ ((double) sheen["mix"], 100.0);
}

TEST (PresetEntries, HiddenPresetsKeepTheirIndex)
{
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    // The list holds an exact name, the same kind of name in the wrong case, and a name no preset
    // has. Only the first hides anything.
    hide ({ "Kick Weight", "kick click", "No Such Preset" });

    auto entries = presetEntries (processor.parameters);
    EXPECT_EQ (findEntry (entries, "Kick Weight"), nullptr);
    ASSERT_NE (findEntry (entries, "Kick Click"), nullptr) << "the hidden list compares names exactly";
    // Kick Click keeps index 32 although the entry before it is hidden, so an index always names
    // the same factory preset.
    EXPECT_EQ (findEntry (entries, "Kick Click")->index, 32) << "no renumbering";
    EXPECT_EQ (entries.size(), 60u);

    // With hidden presets shown, the list is back to 61 and the hidden entry is flagged rather
    // than dropped.
    setShowHiddenPresets (true);
    entries = presetEntries (processor.parameters);
    ASSERT_EQ (entries.size(), 61u);
    const auto* kick = findEntry (entries, "Kick Weight");
    ASSERT_NE (kick, nullptr);
    EXPECT_TRUE (kick->hidden);
    EXPECT_EQ (kick->index, 31);
    EXPECT_FALSE (findEntry (entries, "Kick Click")->hidden);
}

TEST (PresetEntries, UserFilesByFileNameWithUnreadableOnesSkipped)
{
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    const auto folder = presetsFolder();
    ASSERT_TRUE (folder.createDirectory());

    // a1Gain 99 lies above its range and bypass is not a stored parameter. Reading is expected to
    // clamp the first and drop the second.
    PresetRecord first;
    first.name = "Stored Name";
    first.meta.category = "Guitars";
    first.meta.tags = { "crunch", "live" };
    first.meta.description = "Mine.";
    first.values.set ("drive", 7.0);
    first.values.set ("a1Gain", 99.0);
    first.values.set ("bypass", 1.0);
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("A First.quarel"), first));
    // An unclosed tag the reader refuses, placed between the two good files by name.
    ASSERT_TRUE (folder.getChildFile ("B Broken.quarel").replaceWithText ("<QUARELPRESET drive=\"1\""));
    PresetRecord third;
    third.name = "C Third";
    third.meta.category = "";
    // An empty category is expected to read back as "User".
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("C Third.quarel"), third));

    const auto entries = presetEntries (processor.parameters);
    // 61 factory entries plus the two readable files, so the user entries sit at 61 and 62.
    ASSERT_EQ (entries.size(), 63u);
    const auto& a = entries[61];
    const auto& c = entries[62];

    EXPECT_TRUE (a.isUser);
    EXPECT_EQ (a.index, 0);
    EXPECT_EQ (a.name, "A First") << "the file's name, not the name stored inside";
    EXPECT_EQ (a.category, "Guitars");
    EXPECT_EQ (a.tags, first.meta.tags);
    EXPECT_EQ (a.description, "Mine.");
    EXPECT_FALSE (a.hidden);
    EXPECT_EQ (a.quickStartIndex, -1);
    EXPECT_EQ ((double) a.values["drive"], 7.0);
    EXPECT_EQ ((double) a.values["a1Gain"], 20.0) << "clamped to the range";
    EXPECT_EQ ((double) a.values["mix"], 100.0) << "a value the file lacks is the default";
    EXPECT_FALSE (a.values.contains ("bypass"));
    EXPECT_EQ (a.values.size(), entries[0].values.size());

    // User indices count every file in name order, so the skipped B file still takes 1.
    EXPECT_EQ (c.index, 2) << "the broken file keeps its place in the numbering";
    EXPECT_EQ (c.name, "C Third");
    EXPECT_EQ (c.category, "User");

    // browserItems makes one item per entry. The user row's summary lists the clamped a1Gain and
    // the drive, joined by a separator.
    const auto items = browserItems (entries);
    ASSERT_EQ (items.size(), entries.size());
    EXPECT_EQ (items[61].summary, "LOW +20.0 " + juce::String::fromUTF8 ("\xc2\xb7") + " DRIVE 7.0");
    EXPECT_TRUE (items[61].isUser);
}

TEST (PresetEntries, EachDamagedFileIsLoggedOnceUntilItChanges)
{
    SettingsSandbox sandbox;
    // Collects the log lines made during the test so they can be compared.
    const LogSandbox log;
    QuarelProcessor processor;
    const auto folder = presetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("Good.quarel"), PresetRecord { "Good", {}, {} }));
    ASSERT_TRUE (writePresetFile (folder.getChildFile ("Fine.quarel"), PresetRecord { "Fine", {}, {} }));
    ASSERT_TRUE (folder.getChildFile ("Cut.quarel").replaceWithText ("<QUARELPRESET drive=\"1\""));
    ASSERT_TRUE (folder.getChildFile ("Foreign.quarel").replaceWithText ("<OTHER/>"));

    // The full line is built per file name, so each expected message can be matched exactly.
    const juce::String why = " (it is not a QUAREL preset, or it is damaged or cut short)";
    const auto skipped = [&why] (const juce::String& name) { return "Preset file skipped: " + name + ".quarel" + why; };
    // Reads the list afresh on every call and keeps only user names, giving the reader a chance to
    // log again on each read.
    const auto userRows = [&processor]
    {
        juce::StringArray names;
        for (const auto& entry : presetEntries (processor.parameters))
            if (entry.isUser)
                names.add (entry.name);
        return names;
    };

    EXPECT_EQ (userRows(), juce::StringArray ({ "Fine", "Good" }));
    // The first read gives one line per damaged file, in name order.
    EXPECT_EQ (log.messages(), juce::StringArray (skipped ("Cut"), skipped ("Foreign"))) << "one line per damaged file";
    userRows();
    EXPECT_EQ (log.messages().size(), 2) << "a second read of the list logs nothing new";

    // A file damaged later, and a damaged file replaced by another damaged one, are each told again, once.
    ASSERT_TRUE (folder.getChildFile ("Good.quarel").replaceWithText ("garbage"));
    // Cut stays damaged but with new content, so it is logged again. Good, newly damaged, is
    // logged too. Foreign is unchanged and stays quiet, and the repeat read adds nothing.
    ASSERT_TRUE (folder.getChildFile ("Cut.quarel").replaceWithText ("<QUARELPRESET drive=\"2\" mix=\"5\""));
    EXPECT_EQ (userRows(), juce::StringArray ("Fine"));
    userRows();
    EXPECT_EQ (log.messages(), juce::StringArray (skipped ("Cut"), skipped ("Foreign"), skipped ("Cut"), skipped ("Good")));
}
