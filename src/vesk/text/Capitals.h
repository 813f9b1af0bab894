#pragma once

#include <juce_core/juce_core.h>

namespace vesk::text
{
    /** The text in capitals as the interface shows it: every cased script (Latin with its accents, Greek,
        Cyrillic, Armenian, ...) as Latin is, letter for letter, by the Unicode case tables of the system's
        C.UTF-8 locale and never the process's own locale, which belongs to the host. German sharp s, which
        has no capital of its own in most fonts, becomes "SS". Without that locale only ASCII letters change. */
    juce::String capitals (const juce::String& text);
}
