#pragma once

#include <juce_core/juce_core.h>

namespace vesk::online
{
    /** Writes a parsed JSON value on one line, the form signatures cover: ", " between elements and members,
        ": " after a name, no other spaces; strings with \" \\ \b \f \t \n \r escaped, other code points below
        32 as \u00xx, everything else as raw UTF-8 (JUCE 7's own writer escapes non-ASCII, which would change
        the text); integers in decimal, fractions with at most 15 places in JUCE 8's form.
        leaveOut names a top-level member to skip. Gives an empty text for a value JSON cannot hold. */
    juce::String jsonLine (const juce::var& value, const juce::String& leaveOut = {});
}
