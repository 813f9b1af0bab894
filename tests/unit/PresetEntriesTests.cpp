#include "SettingsSandbox.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetRows.h"
#include "presets/ValueRule.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsKeys.h"

#include <gtest/gtest.h>

using namespace ostival::presets;
namespace keys = vesk::settings::keys;

namespace
{
const PresetEntry* findEntry (const std::vector<PresetEntry>& entries, const juce::String& name)
{
    for (const auto& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

void hide (const juce::StringArray& names) { vesk::settings::write (keys::hiddenPresets, vesk::settings::joinList (names)); }
}

TEST (PresetEntries, FactoryPresetsWithFullValueSets)
{
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    const auto entries = presetEntries (processor.parameters);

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
        EXPECT_EQ (e.values.size(), stored.size());
        for (auto* p : stored)
            EXPECT_TRUE (e.values.contains (p->getParameterID())) << p->getParameterID();
        for (const auto& id : excludedParameterIds())
            EXPECT_FALSE (e.values.contains (id)) << id;
    }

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
    hide ({ "Kick Weight", "kick click", "No Such Preset" });

    auto entries = presetEntries (processor.parameters);
    EXPECT_EQ (findEntry (entries, "Kick Weight"), nullptr);
    ASSERT_NE (findEntry (entries, "Kick Click"), nullptr) << "the hidden list compares names exactly";
    EXPECT_EQ (findEntry (entries, "Kick Click")->index, 32) << "no renumbering";
    EXPECT_EQ (entries.size(), 60u);

    vesk::settings::write (keys::showHiddenPresets, true);
    entries = presetEntries (processor.parameters);
    ASSERT_EQ (entries.size(), 61u);
    const auto* kick = findEntry (entries, "Kick Weight");
    ASSERT_NE (kick, nullptr);
    EXPECT_TRUE (kick->hidden);
    EXPECT_EQ (kick->index, 31);
    EXPECT_FALSE (findEntry (entries, "Kick Click")->hidden);
}
