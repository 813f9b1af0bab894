#pragma once

#include <juce_core/juce_core.h>

#include <map>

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
