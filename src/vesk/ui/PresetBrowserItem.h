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

    /** "U:" + name for a user preset, "F:" + name for a factory one: the key of favourites, recent and selection. */
    juce::String key() const { return (isUser ? "U:" : "F:") + name; }

    /** Whether key is this preset's key, without building it: the browser asks this of every row per paint. */
    bool hasKey (const juce::String& key) const
    {
        return key.length() == name.length() + 2 && key.startsWith (isUser ? "U:" : "F:") && key.endsWith (name);
    }

    /** Every token is in the name, category, description or the tags joined by spaces, letter case ignored. */
    bool matches (const juce::StringArray& tokens) const
    {
        if (tokens.isEmpty())
            return true;
        const auto tagLine = tags.joinIntoString (" ");
        for (const auto& token : tokens)
            if (! (name.containsIgnoreCase (token) || category.containsIgnoreCase (token)
                   || description.containsIgnoreCase (token) || tagLine.containsIgnoreCase (token)))
                return false;
        return true;
    }
};
}
