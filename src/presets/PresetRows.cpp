/*
 * Builds the rows of the preset browser. presetEntries takes the factory presets from the table
 * and the user presets from the folder, and gives each entry a value for every stored parameter
 * through captureParametersOf. browserItems then turns each entry into a vesk::PresetBrowserItem.
 * Its summary line and its chip are both derived from those values through entryValue.
 */
#include "PresetRows.h"

#include "FactoryPresets.h"
#include "PresetFile.h"
#include "PresetFolder.h"
#include "PresetLists.h"
#include "UnreadablePresets.h"
#include "ValueRule.h"
#include "processor/ParameterLayout.h"

#include <locale>
#include <sstream>

namespace ostival::presets
{
namespace
{
    // One label per band index 0 to 3, read by addBandParts.
    const char* const bandLabels[] = { "LOW", "WARMTH", "PRES", "AIR" };

    // The same text on every machine, whatever the user's locale.
    juce::String oneDecimal (double value)
    {
        std::ostringstream out;
        // The classic locale keeps the decimal point a "." and fixed notation with one decimal
        // gives 3 as "3.0" and -2.5 as "-2.5".
        out.imbue (std::locale::classic());
        out.setf (std::ios::fixed);
        out.precision (1);
        out << value;
        return out.str();
    }

    void addBandParts (const PresetEntry& entry, int channel, juce::StringArray& parts)
    {
        for (int band = 0; band < 4; ++band)
        {
            // A band whose on value is missing counts as on, and a missing gain counts as 0, so
            // that band is left out.
            const float on = entryValue (entry, quarel::bandParamId (channel, band, ParamIds::kindOn), 1.0f);
            const float gain = entryValue (entry, quarel::bandParamId (channel, band, ParamIds::kindGain), 0.0f);
            // Only bands that are on and whose gain is at least 0.05 in size are listed. A gain of
            // 0.04 is skipped. A gain of -2.5 gives "PRES -2.5" on channel 0 and "B PRES -2.5" on
            // channel 1, and positive gains get an explicit "+".
            if (on >= 0.5f && std::abs (gain) >= 0.05f)
                parts.add (juce::String (channel == 1 ? "B " : "") + bandLabels[band] + " "
                           + (gain > 0.0f ? "+" : "") + oneDecimal (gain));
        }
    }

    int quickStartIndexOf (const std::vector<QuickStartTile>& tiles, const juce::String& name)
    {
        // Searches from the last tile down, so when several tiles name the same preset the highest
        // index wins; -1 when none does.
        for (int i = (int) tiles.size(); --i >= 0;)
            if (tiles[(size_t) i].presetName == name)
                return i;
        return -1;
    }

    juce::String lowPassText (int choice)
    {
        // Trailing zeros and then a bare point are cut. A corner of 12000 gives "12.0", then
        // "12.", then "12"; 7500 gives "7.5".
        auto text = oneDecimal (quarel::kLpfCorners[choice] / 1000.0f);
        while (text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
        return text;
    }
}

std::vector<PresetEntry> presetEntries (const juce::AudioProcessorValueTreeState& state)
{
    // The settings and the folder are each read once per call, so one listing sees a single state
    // of each.
    const auto hiddenNames = hiddenPresets();
    const bool showHidden = showHiddenPresets();
    const auto& tiles = quickStartTiles();
    const auto& presets = factoryPresets();
    const auto files = listUserPresetFiles();

    std::vector<PresetEntry> entries;
    entries.reserve (presets.size() + (size_t) files.size());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        // While hidden presets are shown, a hidden one stays in the list and is only flagged.
        const bool hidden = hiddenNames.contains (preset.name);
        if (hidden && ! showHidden)
            continue;

        PresetEntry entry;
        // The index is the position in the factory table, not in entries, so it still names the
        // right preset when hidden ones are skipped.
        entry.index = (int) i;
        entry.name = preset.name;
        entry.category = preset.category;
        entry.description = preset.description;
        entry.tags = preset.tags;
        entry.hidden = hidden;
        entry.quickStartIndex = quickStartIndexOf (tiles, preset.name);
        // A parameter the preset does not set takes its default through valueFor, so every entry
        // carries the full value set.
        captureParametersOf (state, factoryValues (preset), entry.values);
        entries.push_back (std::move (entry));
    }

    // An unreadable file gives no row but keeps its place in the numbering, and the log says why it is missing.
    for (int j = 0; j < files.size(); ++j)
    {
        const auto record = readPresetFile (files.getReference (j));
        if (! record)
        {
            reportSkippedPreset (files.getReference (j));
            continue;
        }

        PresetEntry entry;
        entry.isUser = true;
        entry.index = j;
        // The shown name comes from the file name, not from the name stored inside the record.
        entry.name = files.getReference (j).getFileNameWithoutExtension();
        entry.category = record->meta.category;
        entry.description = record->meta.description;
        entry.tags = record->meta.tags;
        captureParametersOf (state, record->values, entry.values);
        entries.push_back (std::move (entry));
    }
    return entries;
}

float entryValue (const PresetEntry& entry, const juce::String& paramId, float fallback)
{
    if (paramId.isEmpty())
        return fallback;
    // A stored value is converted through double to float; a missing ID gives the fallback.
    if (const auto* value = entry.values.getVarPointer (juce::Identifier (paramId)))
        return (float) (double) *value;
    return fallback;
}

juce::String presetSummary (const PresetEntry& entry)
{
    juce::StringArray parts;
    // Mode 0 lists only channel 0's bands. Modes 1 and 2 also list channel 1's bands with a "B "
    // prefix and are labelled L/R and M/S below.
    const int mode = juce::roundToInt (entryValue (entry, ParamIds::mode, 0.0f));

    addBandParts (entry, 0, parts);
    if (mode != 0)
        addBandParts (entry, 1, parts);
    // "FLAT" stands in when no band passed the filter, e.g. when all gains are zero.
    if (parts.isEmpty())
        parts.add ("FLAT");

    const int hpf = juce::roundToInt (entryValue (entry, ParamIds::hpfA, 0.0f));
    // Choice 0 means off. jmin keeps the table index at most 7, so a stored 9 reads corner 7.
    if (hpf > 0)
        parts.add ("HPF " + juce::String ((int) quarel::kHpfCorners[juce::jmin (hpf, 7)]));

    const int lpf = juce::roundToInt (entryValue (entry, ParamIds::lpfA, 0.0f));
    if (lpf > 0)
        parts.add ("LPF " + lowPassText (juce::jmin (lpf, 7)) + "k");

    if (mode > 0)
        parts.add (mode == 1 ? "L/R" : "M/S");

    const float drive = entryValue (entry, ParamIds::drive, 3.0f);
    // Drive is listed only when it differs from 3.0 by 0.05 or more; a missing value counts as 3.0
    // and is not listed.
    if (std::abs (drive - 3.0f) >= 0.05f)
        parts.add ("DRIVE " + oneDecimal (drive));

    const int mix = juce::roundToInt (entryValue (entry, ParamIds::mix, 100.0f));
    // A missing mix counts as 100, which is not listed.
    if (mix != 100)
        parts.add ("MIX " + juce::String (mix) + "%");

    if (entryValue (entry, ParamIds::autoGain, 0.0f) >= 0.5f)
        parts.add ("AUTO");

    if (juce::roundToInt (entryValue (entry, ParamIds::phase, 0.0f)) == 1)
        parts.add ("LINEAR");

    // A raw middle dot in a char literal would not be UTF-8 to juce::String.
    return parts.joinIntoString (" " + juce::String::fromUTF8 ("\xc2\xb7") + " ");
}

juce::String ironLabel (const PresetEntry& entry)
{
    // A missing iron value counts as 1 ("IRON"). Values outside 0 to 2 are clamped, so 3.4 rounds
    // to 3 and shows "HOT".
    const int iron = juce::jlimit (0, 2, juce::roundToInt (entryValue (entry, ParamIds::iron, 1.0f)));
    return iron == 0 ? "CLEAN" : iron == 1 ? "IRON" : "HOT";
}

vesk::PresetBrowserItem makeBrowserItem (const PresetEntry& entry)
{
    vesk::PresetBrowserItem item;
    item.isUser = entry.isUser;
    item.index = entry.index;
    item.name = entry.name;
    item.category = entry.category;
    item.description = entry.description;
    item.tags = entry.tags;
    item.hidden = entry.hidden;
    item.quickStart = entry.quickStartIndex;
    // The summary and the chip are computed here from the entry's values, not read from the file.
    item.summary = presetSummary (entry);
    item.chip = ironLabel (entry);
    return item;
}

std::vector<vesk::PresetBrowserItem> browserItems (const std::vector<PresetEntry>& entries)
{
    std::vector<vesk::PresetBrowserItem> items;
    items.reserve (entries.size());
    for (const auto& entry : entries)
        items.push_back (makeBrowserItem (entry));
    return items;
}
}
