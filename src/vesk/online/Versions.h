#pragma once

#include <juce_core/juce_core.h>

namespace vesk::online
{
    /** Compares two dotted version texts part by part: -1, 0 or 1 as a is older, the same or newer.
        A part counts by its leading integer (an optional sign and digits, of any length; anything after them is
        ignored, a part without digits is 0); a missing part counts as 0. So "1.10" > "1.9", "1.0" == "1.0.0"
        and "2.0-beta" == "2.0". */
    int compareVersions (const juce::String& a, const juce::String& b);
}
