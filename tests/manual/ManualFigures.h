#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** The figures the manual quotes, as quarel-manual-shots wrote them into figures.txt: key to text. */
inline std::map<juce::String, juce::String> manualFigures()
{
    std::map<juce::String, juce::String> figures;
    juce::StringArray lines;
    lines.addLines (juce::File (QUAREL_MANUAL_FIGURES).loadFileAsString());
    for (const auto& line : lines)
        if (line.contains ("="))
            figures[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
    return figures;
}

/** A quoted figure's key without "-setting", and the fields of its "<key>-setting" line: what it was measured in. */
struct QuotedSetting
{
    juce::String key;
    juce::StringArray fields;
};

/** Every figure whose key starts with prefix and comes with a setting of numberOfFields fields. */
inline std::vector<QuotedSetting> quotedSettings (const std::map<juce::String, juce::String>& figures,
                                                  const juce::String& prefix, int numberOfFields)
{
    std::vector<QuotedSetting> settings;
    for (const auto& [key, value] : figures)
    {
        if (! key.startsWith (prefix) || ! key.endsWith ("-setting"))
            continue;
        const auto fields = juce::StringArray::fromTokens (value, " ", "");
        if (fields.size() == numberOfFields)
            settings.push_back ({ key.dropLastCharacters (juce::String ("-setting").length()), fields });
    }
    return settings;
}
