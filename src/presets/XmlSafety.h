#pragma once

#include <cstddef>

namespace ostival::presets
{
/** False when a processing instruction ("<?") follows the document's start: the one place our files and
    state blocks hold one is the XML declaration at the very start. JUCE 7's XML reader never returns from
    a processing instruction followed by text inside an element ("<a><??>x"), so such text is refused
    before it is parsed. The text may begin with a UTF-8 byte order mark. */
bool hasNoLaterProcessingInstruction (const char* text, size_t size);
}
