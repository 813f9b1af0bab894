#pragma once

#include <cstddef>

namespace vesk::text
{
/** Deeper than this, JUCE's XML reader (which recurses once per level) could run out of stack on a
    host's thread. Our own documents are a few levels deep. */
inline constexpr int maxXmlDepth = 64;

/** Why JUCE 7's XML reader can't be trusted with this text, or nullptr when it can. None of our files
    or state blocks ever hold any of these:
    - a processing instruction ("<?") after the declaration at the start: the reader never returns from
      one followed by text inside an element ("<a><??>x");
    - an "&" that does not begin a whole reference ending in ";": at the end of the text the reader
      steps past it ("<a>&#x1");
    - elements nested deeper than maxXmlDepth.
    The text may begin with a UTF-8 byte order mark. */
const char* juceXmlHazard (const char* text, size_t size);

/** True when juceXmlHazard finds nothing. */
bool isSafeForJuceXml (const char* text, size_t size);
}
