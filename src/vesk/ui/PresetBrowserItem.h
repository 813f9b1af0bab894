#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** One row of the preset browser; the browser knows presets only through these plain records. */
struct PresetBrowserItem
{
    bool isUser = false;
    int index = 0;            // position in its source list, carried back to whoever built the row
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;
    int quickStart = -1;      // quick-start tile index, -1 none
    juce::String summary;
    juce::String chip;        // the iron character: "CLEAN", "IRON" or "HOT"
};
}
