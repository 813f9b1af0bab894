#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::text
{
    /** Whether the font that will draw a text draws c as a letter rather than a box. */
    using DrawsLetter = std::function<bool (juce::juce_wchar)>;

    /** The text in capitals as the interface shows it: every cased script (Latin with its accents, Greek,
        Cyrillic, Armenian, ...) as Latin is, by Unicode's case tables and never the process's own locale, which
        belongs to the host. A capital that is more than one letter is written out (straße: STRASSE, Երևան:
        ԵՐԵՒԱՆ). A letter whose capital drawsLetter refuses, or any letter of it, stays as typed: a Georgian name
        stays readable where no font has its capitals. Without the system's C.UTF-8 locale only ASCII letters and
        the written-out capitals change. */
    juce::String capitals (const juce::String& text, const DrawsLetter& drawsLetter);

    /** capitals for the product's own words, whose capitals every face of the interface draws. */
    juce::String capitals (const juce::String& text);
}
