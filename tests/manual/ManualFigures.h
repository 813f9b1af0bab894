#pragma once

#include "TestPaths.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** The figures the manual quotes, as quarel-manual-shots wrote them into figures.txt: key to text. */
inline std::map<juce::String, juce::String> manualFigures()
{
    std::map<juce::String, juce::String> figures;
    juce::StringArray lines;
    lines.addLines (juce::File (testpaths::manualFigures()).loadFileAsString());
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

/** A level the manual quotes, measured at "rate os hz" (os 0 1x, 1 2x, 2 4x; hz 0 for pink noise). */
struct QuotedLevel
{
    juce::String key;
    double rate = 0.0;
    int os = 0;
    double hz = 0.0;
    double level = 0.0;
};

/** Every figure whose key starts with prefix and comes with a "rate os hz" setting. */
inline std::vector<QuotedLevel> quotedLevels (const juce::String& prefix)
{
    auto figures = manualFigures();
    std::vector<QuotedLevel> levels;
    for (const auto& [name, fields] : quotedSettings (figures, prefix, 3))
        if (figures.count (name) != 0)
            levels.push_back ({ name, fields[0].getDoubleValue(), fields[1].getIntValue(), fields[2].getDoubleValue(),
                                figures[name].getDoubleValue() });
    return levels;
}
