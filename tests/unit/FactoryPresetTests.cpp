/*
 * Checks the factory preset list against fixed expectations: the exact name order and category
 * blocks, a dozen rows given field for field, rules on each stored value checked against the
 * processor's own parameters, lookups by name, tag collection and the quick-start tiles. Helpers
 * in the anonymous namespace print a preset's values back into the same "id value, ..." text the
 * given rows use, find a table row by name, and build the map of IDs a factory row may store with
 * the rule for each. factoryPresets() is expected to be Init followed by the table's 60 presets,
 * so a preset index sits one above its table index.
 */
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

using namespace ostival::presets;

namespace
{
// Every preset name in list order, Init first; the first test compares position by position, so a
// new preset needs its name inserted here at the same place and its category count below raised.
const char* const allNames[] = {
    "Init",
    "Mix Bus Sheen", "Mix Bus Warmth", "Mix Bus Glue", "Mix Bus Smile", "Mix Bus De-Mud", "Mix Bus Tame Harsh",
    "Mix Bus Low End Focus", "Mix Bus M/S Clarity", "Mix Bus Warm Tilt",
    "Master Air Lift", "Master M/S Width", "Master Gentle Tilt", "Master Low Tighten", "Master Presence Polish",
    "Master Linear Air", "Master Iron Glow", "Master Mid Focus", "Master Dull Fix",
    "Vocal Presence", "Vocal Silk", "Vocal Air Rider", "Vocal De-Box", "Vocal Warm Low Voice", "Vocal Bright High Voice",
    "Vocal Upfront Rap", "Vocal Backing Thin", "Vocal Lo-Fi Radio", "Vocal Soft Sibilance", "Vocal Podcast",
    "Drum Bus Punch", "Kick Weight", "Kick Click", "Snare Crack", "Snare Fat", "Toms Round", "Overheads Shimmer",
    "Room Darken", "Hi-Hat Smooth", "Drum Bus Crunch", "Drum Bus Parallel Heat",
    "Bass Round", "Bass Growl", "Bass DI Clean Up", "Bass Sub Focus", "Synth Bass Weight", "Bass Pick Attack", "Upright Bass",
    "Acoustic Guitar", "Piano Open", "Electric Guitar Bite", "Electric Guitar Smooth", "Strings Silk", "Brass Tame",
    "Synth Pad Wide", "Organ Warmth", "Keys Presence", "Percussion Sparkle", "Synth Lead Cut", "Strummed Guitar Thin",
    "Mallets Air",
};

// One row that must match its table entry exactly; the count check expects six quick-start rows in
// the whole table, and exactly six rows here set quickStart.
struct GivenRow
{
    const char* name;
    const char* category;
    bool quickStart;
    const char* description;
    const char* tags;
    // Compared as text against valuesText(), so both order and number formatting matter: the table
    // row must store its values in this order and print as a default stream would, e.g. 1 rather
    // than 1.0.
    const char* values;
};

// The rows whose every field is fixed, values written "id value, id value, ...".
const GivenRow givenRows[] = {
    { "Mix Bus Sheen", "Mix Bus", true, "A little weight and a soft open top over the whole mix.", "mix bus sheen air glue",
      "a1Gain 1, a1Bw 2, a1Freq 47, a3Gain -2.5, a3Bw 3, a3Freq 3300, a4Gain 3.5, a4Bw 4, a4Freq 16000" },
    { "Master Air Lift", "Mastering", true, "The classic very high shelf: air without edge, clean path, half-dB steps.",
      "master air clean shelf",
      "a1Gain 0.5, a1Bw 0, a1Freq 33, a4Gain 5.5, a4Bw 3, a4Freq 27000, hpfA 1, iron 0, drive 0, gainStep 1" },
    { "Vocal Presence", "Vocals", true, "Mud out, presence and air up: the voice steps forward.", "vocal presence forward air",
      "a2Gain -4.5, a2Bw 6, a2Freq 270, a3Gain 8.5, a3Bw 4, a3Freq 4700, a4Gain 3, a4Bw 3, a4Freq 12000, hpfA 6" },
    { "Drum Bus Punch", "Drums", true, "Low weight, the boxy note out, snap on top, pushed into HOT iron.",
      "drums bus punch hot drive",
      "a1Gain 4, a1Bw 4, a1Freq 68, a2Gain -6.5, a2Freq 390, a3Gain 7, a3Bw 4, a3Freq 4700, iron 2, drive 6, autoGain 1" },
    { "Bass Round", "Bass", true, "A round, full bass that still speaks on small speakers.", "bass round full",
      "a1Gain 4, a1Freq 68, a2Gain 5, a2Freq 820, a4Gain -2.5, lpfA 5, drive 4" },
    { "Acoustic Guitar", "Instruments", true, "Boom out, string detail and air in.", "acoustic guitar strings air",
      "a2Gain -6.5, a2Freq 180, a3Gain 5, a3Freq 6800, a4Gain 3.5, a4Freq 16000, hpfA 5" },
    { "Mix Bus M/S Clarity", "Mix Bus", false, "Mid gets presence, side loses its low end and gains air.",
      "mix bus mid side width clarity",
      "a2Gain -3, a2Bw 4, a2Freq 270, a3Gain 3, a3Bw 3, b4Gain 3, b4Bw 3, b4Freq 12000, hpfB 5, mode 2" },
    { "Master Linear Air", "Mastering", false, "Air and weight in LINEAR phase: no phase turn on the transients.",
      "master linear phase air",
      "a1Gain 0.5, a1Bw 1, a1Freq 47, a4Gain 3.5, a4Bw 2, a4Freq 16000, iron 0, drive 0, gainStep 1, phase 1" },
    { "Master Mid Focus", "Mastering", false, "Mid forward, side thinner and airier: the centre steps up.",
      "master mid side focus",
      "a2Gain -1.5, a2Bw 3, a2Freq 270, a3Gain 2.5, a3Bw 2, b2Gain -4.5, b2Bw 3, b2Freq 270, b4Gain 2.5, b4Bw 2, "
      "b4Freq 16000, mode 2, iron 0, drive 0, gainStep 1" },
    { "Vocal Lo-Fi Radio", "Vocals", false, "Both filters in, a honky middle and hot iron.", "vocal lofi radio telephone",
      "a3Gain 9, a3Bw 7, a3Freq 1500, hpfA 7, lpfA 7, iron 2, drive 8, autoGain 1" },
    { "Kick Weight", "Drums", false, "A low bell for thump, the cardboard cut, the beater clicks.", "kick weight thump",
      "a1Shelf 0, a1Gain 13, a1Bw 6, a1Freq 68, a2Gain -5.5, a2Bw 7, a2Freq 270, a3Gain 5, a3Freq 3300" },
    { "Drum Bus Parallel Heat", "Drums", false, "Hard HOT drive mixed in at 40 %: parallel colour.", "drums parallel heat mix",
      "a1Gain 3.5, a1Bw 3, a1Freq 68, a3Gain 8.5, a3Bw 4, a3Freq 3300, iron 2, drive 10, mix 40, autoGain 1" },
};

// Shortest plain form: 1, -2.5, 16000.
juce::String numberText (float value)
{
    // Default stream formatting uses six significant digits in the shortest form, so 16000 prints
    // as 16000 and -2.5 as -2.5.
    std::ostringstream out;
    out << value;
    return out.str();
}

// Joins each stored value as "id value" with ", " in stored order; a preset with no values gives
// an empty string.
juce::String valuesText (const FactoryPreset& preset)
{
    juce::StringArray parts;
    for (const auto& v : preset.values)
        parts.add (juce::String (v.paramId) + " " + numberText (v.value));
    return parts.joinIntoString (", ");
}

// Linear search by exact, case-sensitive name over the factory table; returns the first match, or
// nullptr so the caller can assert before dereferencing.
const FactoryTableEntry* tableRow (const juce::String& name)
{
    for (const auto& row : factoryTable())
        if (row.preset.name == name)
            return &row;
    return nullptr;
}

// Splits at spaces only, then drops the empty tokens that runs of spaces leave, so "a  b" counts
// 2; a tab does not separate words.
int wordCount (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " ", "");
    words.removeEmptyStrings();
    return words.size();
}

// True when value/step lies within 1e-6 of a whole number: -2.5 with step 0.5 gives -5 and passes,
// 0.3 gives 0.6 and fails.
bool isMultipleOf (float value, float step) { return std::abs (value / step - std::round (value / step)) < 1e-6f; }

// What a row may store: the ID's allowed values. Ranges beyond this come from the parameters themselves.
struct Rule
{
    // Picks which check the switch in EveryRowKeepsTheRules applies; continuous values get only
    // the parameter's own range check.
    enum Kind { gain, bandwidth, frequency, choice, continuous } kind;
    // Indexes quarel::kFreqDetents, so it stays 0 to 3; b2 and b4 reuse the detents of bands 1 and
    // 3.
    int band = 0;          // frequency: band index
    int choices = 0;       // choice: number of choices
    // A row storing any ID with this set must also store a nonzero mode, or the rules test fails.
    bool channelB = false; // only meaningful with a channel mode
};

// Builds the ID-to-rule map: a1 to a4 get Gain, Bw and Freq on bands 0 to 3, b2 and b4 are marked
// channel B, and any ID absent from the map fails the test as one a factory row may not store.
std::map<juce::String, Rule> allowedIds()
{
    std::map<juce::String, Rule> rules;
    const auto addBand = [&] (const juce::String& prefix, int band, bool b)
    {
        rules[prefix + "Gain"] = { Rule::gain, band, 0, b };
        rules[prefix + "Bw"] = { Rule::bandwidth, band, 0, b };
        rules[prefix + "Freq"] = { Rule::frequency, band, 0, b };
    };
    // band + 1 names the IDs a1 to a4 while the rule keeps the zero-based band.
    for (int band = 0; band < 4; ++band)
        addBand ("a" + juce::String (band + 1), band, false);
    addBand ("b2", 1, true);
    addBand ("b4", 3, true);
    // choices counts the allowed steps, so a value must be a whole number from 0 to choices - 1:
    // a1Shelf accepts only 0 or 1, hpfA 0 to 7.
    rules["a1Shelf"] = { Rule::choice, 0, 2 };
    rules["hpfA"] = { Rule::choice, 0, 8 };
    rules["lpfA"] = { Rule::choice, 0, 8 };
    rules["hpfB"] = { Rule::choice, 0, 8, true };
    rules["mode"] = { Rule::choice, 0, 3 };
    rules["iron"] = { Rule::choice, 0, 3 };
    rules["autoGain"] = { Rule::choice, 0, 2 };
    rules["gainStep"] = { Rule::choice, 0, 4 };
    rules["phase"] = { Rule::choice, 0, 2 };
    // No step or sub-range rule here; drive and mix are still checked against the parameter's own
    // range.
    rules["drive"] = { Rule::continuous };
    rules["mix"] = { Rule::continuous };
    return rules;
}
}

// Pins the whole list: names against allNames, Init as the empty first entry, then six category
// blocks whose sizes must add up to the 60 table rows.
TEST (FactoryPresets, ListNamesOrderAndCategories)
{
    const auto& presets = factoryPresets();
    // ASSERT so that the index loop below never reads past either array.
    ASSERT_EQ (presets.size(), std::size (allNames));
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, juce::String (allNames[i])) << "position " << i;

    EXPECT_EQ (presets[0].category, "Init");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[0].description, "Every control at its default.");

    const auto& categories = factoryCategories();
    EXPECT_EQ (categories, juce::StringArray ({ "Mix Bus", "Mastering", "Vocals", "Drums", "Bass", "Instruments" }));
    // Block sizes in the order of the categories above; they sum to 60, one per table row, and
    // position starts at 1 to step over Init.
    const int expectedCounts[] = { 9, 9, 11, 11, 7, 13 };
    size_t position = 1;
    for (int c = 0; c < categories.size(); ++c)
        for (int n = 0; n < expectedCounts[c]; ++n, ++position)
            EXPECT_EQ (presets[position].category, categories[c]) << presets[position].name;

    ASSERT_EQ (factoryTable().size(), 60u);
    // presets[i + 1] because the preset list holds Init at 0 while the table holds only the 60
    // others.
    for (size_t i = 0; i < 60; ++i)
        EXPECT_EQ (factoryTable()[i].preset.name, presets[i + 1].name) << "the table is already in category order";
}

// Each given row must match its table entry in every field; then the quick-start flags across the
// whole table must number exactly six.
TEST (FactoryPresets, GivenRowsAreExact)
{
    for (const auto& given : givenRows)
    {
        SCOPED_TRACE (given.name);
        const auto* row = tableRow (given.name);
        // ASSERT ends this row's checks before a null row is dereferenced; SCOPED_TRACE names the
        // preset in any failure.
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->preset.category, given.category);
        EXPECT_EQ (row->quickStart, given.quickStart);
        EXPECT_EQ (row->preset.description, given.description);
        // Tags compare joined with single spaces, so the given tag text must list them in stored
        // order.
        EXPECT_EQ (row->preset.tags.joinIntoString (" "), given.tags);
        EXPECT_EQ (valuesText (row->preset), given.values);
    }

    int quickStarts = 0;
    for (const auto& row : factoryTable())
        quickStarts += row.quickStart ? 1 : 0;
    EXPECT_EQ (quickStarts, 6) << "only the six given rows start quickly";
}

// Checks every table row's shape: 4 to 15 values, a one-sentence description of 6 to 13 words
// ending in a full stop, 3 to 6 lowercase tags, each value's ID, range and step, and that no two
// rows store the same set of values.
TEST (FactoryPresets, EveryRowKeepsTheRules)
{
    // A real processor supplies the parameter ranges, so each value is checked against the actual
    // layout as well as the Rule map.
    QuarelProcessor processor;
    const auto rules = allowedIds();
    std::set<juce::String> valueSets;

    for (const auto& row : factoryTable())
    {
        const auto& preset = row.preset;
        SCOPED_TRACE (preset.name);

        EXPECT_GE (preset.values.size(), 4u);
        EXPECT_LE (preset.values.size(), 15u);

        const int descriptionWords = wordCount (preset.description);
        EXPECT_GE (descriptionWords, 6);
        EXPECT_LE (descriptionWords, 13);
        EXPECT_TRUE (preset.description.endsWithChar ('.'));
        // The final full stop is dropped first so that only an inner ". " counts as a second
        // sentence: "Fine. Done." fails, "Fine, done." passes.
        EXPECT_FALSE (preset.description.dropLastCharacters (1).contains (". ")) << "one sentence";

        EXPECT_GE (preset.tags.size(), 3);
        EXPECT_LE (preset.tags.size(), 6);
        // containsOnly rejects digits, hyphens and capitals, which is why the table writes lofi
        // rather than lo-fi.
        for (const auto& tag : preset.tags)
            EXPECT_TRUE (tag.containsOnly ("abcdefghijklmnopqrstuvwxyz")) << tag;

        std::set<juce::String> seen;
        bool hasMode = false;
        bool hasChannelB = false;
        juce::StringArray valueSet;
        for (const auto& v : preset.values)
        {
            const juce::String id (v.paramId);
            SCOPED_TRACE (id);
            // insert().second is false for a repeat, catching an ID stored twice in one row.
            EXPECT_TRUE (seen.insert (id).second) << "stored twice";
            // Collected as "id=value" so that the later sort makes the comparison independent of
            // the order a row stores them in.
            valueSet.add (id + "=" + numberText (v.value));

            const auto rule = rules.find (id);
            // ASSERT ends this row at the first unknown ID, since the rule is dereferenced below.
            ASSERT_NE (rule, rules.end()) << "not a parameter a factory preset may store";
            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            // juce::Range::contains excludes the end, so the end value is accepted by the second
            // test: a range of 0 to 10 admits 10 only there.
            EXPECT_TRUE (parameter->getNormalisableRange().getRange().contains (v.value)
                         || v.value == parameter->getNormalisableRange().end) << v.value;

            // Only a nonzero mode counts, so a row storing mode 0 together with channel B values
            // still fails.
            hasMode = hasMode || (id == "mode" && v.value != 0.0f);
            hasChannelB = hasChannelB || rule->second.channelB;

            switch (rule->second.kind)
            {
                case Rule::gain:
                    // Gain lies from -7.5 to 13.5 in half-dB steps: 8.5 passes, 8.25 fails.
                    EXPECT_GE (v.value, -7.5f);
                    EXPECT_LE (v.value, 13.5f);
                    EXPECT_TRUE (isMultipleOf (v.value, 0.5f)) << v.value;
                    break;
                case Rule::bandwidth:
                    EXPECT_GE (v.value, 0.0f);
                    EXPECT_LE (v.value, 10.0f);
                    break;
                case Rule::frequency:
                {
                    // A frequency must equal one of its band's detents exactly, not merely lie
                    // between two; b2Freq searches band 1's list.
                    const auto& detents = quarel::kFreqDetents[rule->second.band];
                    EXPECT_NE (std::find (std::begin (detents), std::end (detents), v.value), std::end (detents)) << v.value;
                    break;
                }
                case Rule::choice:
                    // A whole number below choices: for iron, with 3 choices, 0, 1 and 2 pass
                    // while 3 or 1.5 fail.
                    EXPECT_EQ (v.value, std::round (v.value));
                    EXPECT_GE (v.value, 0.0f);
                    EXPECT_LT (v.value, (float) rule->second.choices);
                    break;
                case Rule::continuous:
                    break;
            }
        }
        // Storing any b2, b4 or hpfB value requires a nonzero mode in the same row.
        EXPECT_TRUE (hasMode || ! hasChannelB) << "channel B values do nothing while linked";

        // Sorting makes two rows that store the same pairs in a different order collide as
        // duplicates.
        valueSet.sort (false);
        EXPECT_TRUE (valueSets.insert (valueSet.joinIntoString (" ")).second) << "the same values as another row";
    }
}

// Index lookups are exact: Init is 0, the first table row 1, the last 60, and a case change, a
// trailing space, an empty or an unknown name gives -1.
TEST (FactoryPresets, Lookups)
{
    EXPECT_EQ (factoryIndexOf ("Init"), 0);
    EXPECT_EQ (factoryIndexOf ("Mix Bus Sheen"), 1);
    EXPECT_EQ (factoryIndexOf ("Mallets Air"), 60);
    // Init, 9 Mix Bus, 9 Mastering and 11 Vocals fill 0 to 29, Drum Bus Punch takes 30, so Kick
    // Weight lands on 31.
    EXPECT_EQ (factoryIndexOf ("Kick Weight"), 31);
    for (const char* missing : { "init", "", "mix bus sheen", "Mix Bus Sheen ", "Nothing" })
        EXPECT_EQ (factoryIndexOf (missing), -1) << missing;

    const auto& presets = factoryPresets();
    // factoryValues keys a preset's stored values by ID; Init stores none, so the result is empty.
    EXPECT_TRUE (factoryValues (presets[0]).isEmpty());
    EXPECT_EQ (presets[0].tags, juce::StringArray ({ "default", "init" }));

    const auto sheen = factoryValues (presets[1]);
    EXPECT_EQ (sheen.size(), 9);
    // Values come back as doubles, so a stored 1 reads as 1.0 rather than an int.
    EXPECT_TRUE (sheen["a1Gain"].isDouble());
    EXPECT_EQ ((double) sheen["a1Gain"], 1.0);
    EXPECT_EQ ((double) sheen["a3Gain"], -2.5);
    EXPECT_EQ ((double) sheen["a4Freq"], 16000.0);
    EXPECT_EQ (presets[1].tags, juce::StringArray ({ "mix", "bus", "sheen", "air", "glue" }));

    // A later value under the same ID wins.
    const auto twice = factoryValues (makeFactoryPreset ("Mix Bus", "Twice", { { "drive", 2 }, { "a1Gain", 1 }, { "drive", 7 } }, "", ""));
    // Three stored values collapse to two keys: drive 2 is overwritten by drive 7.
    EXPECT_EQ (twice.size(), 2);
    EXPECT_EQ ((double) twice["drive"], 7.0);
}

TEST (FactoryPresets, TagsFromTheTagText)
{
    // Letters are lowercased and leading, trailing or doubled spaces leave no empty tags, while
    // the comma and tab stay inside "kick,snare\ttom".
    const auto preset = makeFactoryPreset ("Drums", "X", {}, "", "  Kick  KICK,snare\tTom ");
    EXPECT_EQ (preset.tags, juce::StringArray ({ "kick", "kick,snare\ttom" })) << "split at spaces only, repeats kept";

    const auto tags = factoryTags();
    // Strictly increasing neighbours prove the collected tags are both sorted and free of repeats.
    for (int i = 1; i < tags.size(); ++i)
        EXPECT_LT (tags[i - 1].compare (tags[i]), 0) << "sorted and distinct: " << tags[i - 1] << " " << tags[i];
    for (const auto& factory : factoryPresets())
        for (const auto& tag : factory.tags)
            EXPECT_TRUE (tags.contains (tag)) << tag;
    // These two come only from Init's tags, pinned in Lookups.
    EXPECT_TRUE (tags.contains ("default"));
    EXPECT_TRUE (tags.contains ("init"));
}

// Exactly six tiles in quick-start order, each titled by its preset name in upper case and
// carrying that preset's own description.
TEST (FactoryPresets, QuickStartTiles)
{
    const auto& tiles = quickStartTiles();
    const char* const names[] = { "Mix Bus Sheen", "Master Air Lift", "Vocal Presence", "Drum Bus Punch", "Bass Round", "Acoustic Guitar" };
    ASSERT_EQ (tiles.size(), 6u);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ (tiles[i].presetName, names[i]);
        EXPECT_EQ (tiles[i].title, juce::String (names[i]).toUpperCase());
        // Read through the preset list by name, so a tile's description follows any change to its
        // preset's description.
        EXPECT_EQ (tiles[i].description, factoryPresets()[(size_t) factoryIndexOf (names[i])].description);
    }
    EXPECT_EQ (tiles[0].title, "MIX BUS SHEEN");
    EXPECT_EQ (tiles[0].description, "A little weight and a soft open top over the whole mix.");
}
