/*
 * Builds the factory presets once, on first call, from factoryTable: Init comes first, then the
 * table's rows grouped in factoryCategories order, which fixes each preset's program index. A row
 * whose category is missing from that list never reaches factoryPresets, while quickStartTiles
 * reads the table directly.
 */
#include "FactoryPresets.h"

#include "vesk/text/Capitals.h"

namespace ostival::presets
{
FactoryPreset makeFactoryPreset (const juce::String& category, const juce::String& name,
                                 std::vector<FactoryValue> values, const juce::String& description,
                                 const juce::String& tagText)
{
    FactoryPreset preset;
    preset.category = category;
    preset.name = name;
    preset.values = std::move (values);
    preset.description = description;
    preset.tags.addTokens (tagText.toLowerCase(), " ", "");
    // Runs of spaces would otherwise leave empty tags: "Warm  Bus" gives only "warm" and "bus".
    preset.tags.removeEmptyStrings (true);
    return preset;
}

const juce::StringArray& factoryCategories()
{
    static const juce::StringArray categories { "Mix Bus", "Mastering", "Vocals", "Drums", "Bass", "Instruments" };
    return categories;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets = []
    {
        std::vector<FactoryPreset> list;
        list.push_back (makeFactoryPreset ("Init", "Init", {}, "Every control at its default.", "default init"));

        // Categories form the outer loop and the table the inner one, so table order holds only
        // within a category.
        for (const auto& category : factoryCategories())
            for (const auto& row : factoryTable())
                if (row.preset.category == category)
                    list.push_back (row.preset);
        return list;
    }();
    return presets;
}

int factoryIndexOf (const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

juce::NamedValueSet factoryValues (const FactoryPreset& preset)
{
    juce::NamedValueSet values;
    for (const auto& v : preset.values)
        values.set (juce::Identifier (v.paramId), (double) v.value);
    return values;
}

const std::vector<QuickStartTile>& quickStartTiles()
{
    static const std::vector<QuickStartTile> tiles = []
    {
        std::vector<QuickStartTile> list;
        for (const auto& row : factoryTable())
            if (row.quickStart)
                list.push_back ({ vesk::text::capitals (row.preset.name), row.preset.description, row.preset.name });
        return list;
    }();
    return tiles;
}

juce::StringArray factoryTags()
{
    juce::StringArray tags;
    for (const auto& preset : factoryPresets())
        for (const auto& tag : preset.tags)
            tags.addIfNotAlreadyThere (tag);
    tags.sort (false);
    return tags;
}
}
