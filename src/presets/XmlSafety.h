#pragma once

#include <cstddef>

namespace ostival::presets
{
/** False for XML text that JUCE 7's XML reader can't be trusted with, none of which our files or state
    blocks ever hold: a processing instruction ("<?") after the declaration at the start (the reader never
    returns from one followed by text inside an element, "<a><??>x"), and an "&" that does not begin a
    whole reference ending in ";" (at the end of the text the reader steps past it, "<a>&#x1").
    The text may begin with a UTF-8 byte order mark. */
bool isSafeForJuceXml (const char* text, size_t size);
}
