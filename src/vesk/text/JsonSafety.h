#pragma once

#include <juce_core/juce_core.h>

namespace vesk::text
{
    /** Deepest nesting of arrays and objects an outside JSON document may have; deeper text is refused before
        JUCE's parser (which recurses once per level) sees it. */
    inline constexpr int maxJsonDepth = 32;

    /** True when no array or object in the text is nested deeper than maxDepth (strings are skipped). */
    bool isJsonNestedWithin (const juce::String& text, int maxDepth);
}
