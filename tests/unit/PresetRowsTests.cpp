/*
 * Checks the browser rows built from preset entries: the one-line text presetSummary makes from
 * stored values, and the chip label makeBrowserItem derives from iron. It also checks entryValue's
 * fallback to a default and how browserItems copies each entry's fields into an item. Entries come
 * either from a factory preset's stored values or from a few IDs set by hand, and every other ID
 * reads its default. Summary parts are joined by the dot separator, so expected strings are built
 * with joined.
 */
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "presets/PresetRows.h"

using namespace ostival::presets;

namespace
{
// A space, one character given by its UTF-8 bytes, and a space; the last check of the first test
// confirms the character is code point 0xb7.
const juce::String dot = " " + juce::String::fromUTF8 ("\xc2\xb7") + " ";

// The entry of a factory preset with only its stored values: every other ID reads its default.
PresetEntry storedEntry (const juce::String& name)
{
    // The index is kept in the entry so items can report the preset's place in the factory list.
    const int index = factoryIndexOf (name);
    const auto& preset = factoryPresets()[(size_t) index];
    PresetEntry entry;
    entry.index = index;
    entry.name = preset.name;
    entry.category = preset.category;
    entry.description = preset.description;
    entry.tags = preset.tags;
    entry.values = factoryValues (preset);
    return entry;
}

// An entry with only the given IDs set, so one rule can be probed at a time.
PresetEntry entryOf (std::initializer_list<std::pair<const char*, double>> values)
{
    PresetEntry entry;
    for (const auto& [id, value] : values)
        entry.values.set (id, value);
    return entry;
}

// Builds an expected summary from its parts, in the order given.
juce::String joined (std::initializer_list<const char*> parts)
{
    juce::StringArray a;
    for (const auto* p : parts)
        a.add (juce::String::fromUTF8 (p));
    return a.joinIntoString (dot);
}
}

TEST (PresetRows, FactorySummariesAndIronLabels)
{
    struct Case
    {
        const char* name;
        juce::String summary;
        const char* iron;
    };
    // Each case fixes both which parts appear and their order; FLAT stands alone when nothing else
    // shows.
    const Case cases[] = {
        { "Init", "FLAT", "IRON" },
        { "Mix Bus Sheen", joined ({ "LOW +1.0", "PRES -2.5", "AIR +3.5" }), "IRON" },
        { "Master Air Lift", joined ({ "LOW +0.5", "AIR +5.5", "HPF 12", "DRIVE 0.0" }), "CLEAN" },
        { "Mix Bus M/S Clarity", joined ({ "WARMTH -3.0", "PRES +3.0", "B AIR +3.0", "M/S" }), "IRON" },
        { "Master Linear Air", joined ({ "LOW +0.5", "AIR +3.5", "DRIVE 0.0", "LINEAR" }), "CLEAN" },
        { "Master Mid Focus", joined ({ "WARMTH -1.5", "PRES +2.5", "B WARMTH -4.5", "B AIR +2.5", "M/S", "DRIVE 0.0" }), "CLEAN" },
        { "Vocal Lo-Fi Radio", joined ({ "PRES +9.0", "HPF 220", "LPF 6k", "DRIVE 8.0", "AUTO" }), "HOT" },
        { "Drum Bus Parallel Heat", joined ({ "LOW +3.5", "PRES +8.5", "DRIVE 10.0", "MIX 40%", "AUTO" }), "HOT" },
        { "Bass Round", joined ({ "LOW +4.0", "WARMTH +5.0", "AIR -2.5", "LPF 9k", "DRIVE 4.0" }), "IRON" },
    };
    for (const auto& c : cases)
    {
        const auto entry = storedEntry (c.name);
        EXPECT_EQ (presetSummary (entry), c.summary) << c.name;
        EXPECT_EQ (makeBrowserItem (entry).chip, c.iron) << c.name;
    }
    // Confirms the separator in a real summary is that character.
    EXPECT_TRUE (presetSummary (storedEntry ("Mix Bus Sheen")).contains (juce::String::charToString ((juce::juce_wchar) 0xb7)));
}

TEST (PresetRows, SummaryEdges)
{
    struct Case
    {
        const char* what;
        PresetEntry entry;
        juce::String summary;
    };
    // Gains show one decimal: 0.05 shows as +0.1, and anything under 0.05 counts as flat. Drive
    // shows only above 3, and mix only when it rounds below 100. a4Gain 1.25 reads +1.2, and hpfA
    // 9 reads HPF 220.
    const Case cases[] = {
        { "channel B's filters are never shown", entryOf ({ { "hpfB", 5 }, { "lpfB", 3 }, { "mode", 2 } }), joined ({ "FLAT", "M/S" }) },
        { "a band that is out", entryOf ({ { "a2On", 0 }, { "a2Gain", 12 }, { "a3Gain", 1 } }), "PRES +1.0" },
        { "a gain under 0.05 dB", entryOf ({ { "a1Gain", 0.04 }, { "a4Gain", -0.049 } }), "FLAT" },
        { "a gain of 0.05 dB", entryOf ({ { "a1Gain", 0.05 } }), "LOW +0.1" },
        { "drive at 3", entryOf ({ { "drive", 3 } }), "FLAT" },
        { "drive at 3.1", entryOf ({ { "drive", 3.1 } }), joined ({ "FLAT", "DRIVE 3.1" }) },
        { "FLAT leads other settings", entryOf ({ { "lpfA", 1 }, { "mix", 100.4 }, { "autoGain", 1 } }),
          joined ({ "FLAT", "LPF 40k", "AUTO" }) },
        { "mix 99.5 rounds to an even 100", entryOf ({ { "mix", 99.5 } }), "FLAT" },
        { "mix 99.4", entryOf ({ { "mix", 99.4 } }), joined ({ "FLAT", "MIX 99%" }) },
        { "L/R: B bands after A, the mode after the filters",
          entryOf ({ { "mode", 1 }, { "b1Gain", -2 }, { "a4Gain", 1.25 }, { "hpfA", 9 }, { "lpfA", 6 } }),
          joined ({ "AIR +1.2", "B LOW -2.0", "HPF 220", "LPF 7.5k", "L/R" }) },
        { "B bands are ignored while linked", entryOf ({ { "b1Gain", 4 } }), "FLAT" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetSummary (c.entry), c.summary) << c.what;

    // Every low-pass corner's text.
    const char* const lowPass[] = { "40", "27", "18", "12", "9", "7.5", "6" };
    // Choice n reads lowPass[n - 1].
    for (int choice = 1; choice <= 7; ++choice)
        EXPECT_EQ (presetSummary (entryOf ({ { "lpfA", choice } })), joined ({ "FLAT" }) + dot + "LPF " + lowPass[choice - 1] + "k");
}

TEST (PresetRows, IronLabelAndEntryValue)
{
    // Iron at or below 0 reads CLEAN, 0.6 reads IRON, and 2 or more reads HOT.
    const std::pair<double, const char*> irons[] = { { -1, "CLEAN" }, { 0, "CLEAN" }, { 0.6, "IRON" }, { 2, "HOT" }, { 3, "HOT" } };
    for (const auto& [value, label] : irons)
        EXPECT_EQ (makeBrowserItem (entryOf ({ { "iron", value } })).chip, label) << value;
    EXPECT_EQ (makeBrowserItem (PresetEntry {}).chip, "IRON") << "a missing value is the default";

    const auto entry = entryOf ({ { "drive", 4.5 } });
    EXPECT_EQ (entryValue (entry, "drive", 3.0f), 4.5f);
    EXPECT_EQ (entryValue (entry, "mix", 100.0f), 100.0f);
    // An empty ID finds nothing, so the default comes back.
    EXPECT_EQ (entryValue (entry, "", 7.0f), 7.0f);

    // Odd values still give a row and a label.
    const auto odd = entryOf ({ { "iron", std::nan ("") }, { "hpfA", 1e9 }, { "a1Gain", -1e30 }, { "drive", std::nan ("") } });
    const auto item = makeBrowserItem (odd);
    EXPECT_TRUE (item.chip == "CLEAN" || item.chip == "IRON" || item.chip == "HOT");
    EXPECT_TRUE (item.summary.contains ("HPF 220"));
}

TEST (PresetRows, ItemsCopyTheirEntries)
{
    // hidden and quickStartIndex pass to the item unchanged; an entry that never sets
    // quickStartIndex reads -1. The user entry has no values, so it gets FLAT and IRON.
    std::vector<PresetEntry> entries { storedEntry ("Init"), storedEntry ("Mix Bus Sheen") };
    entries[1].hidden = true;
    entries[1].quickStartIndex = 0;
    PresetEntry user;
    user.isUser = true;
    user.index = 4;
    user.name = "Mine";
    user.category = "User";
    user.description = "Mine alone.";
    user.tags = { "mine", "own" };
    entries.push_back (user);

    const auto items = browserItems (entries);
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].name, "Init");
    EXPECT_EQ (items[0].quickStart, -1);
    EXPECT_EQ (items[1].name, "Mix Bus Sheen");
    EXPECT_EQ (items[1].index, 1);
    EXPECT_TRUE (items[1].hidden);
    EXPECT_EQ (items[1].quickStart, 0);
    EXPECT_EQ (items[1].category, "Mix Bus");
    EXPECT_EQ (items[1].tags, entries[1].tags);
    EXPECT_EQ (items[1].description, entries[1].description);
    EXPECT_TRUE (items[2].isUser);
    EXPECT_EQ (items[2].index, 4);
    EXPECT_EQ (items[2].summary, "FLAT");
    EXPECT_EQ (items[2].chip, "IRON");
    EXPECT_EQ (items[2].tags, user.tags);
}
