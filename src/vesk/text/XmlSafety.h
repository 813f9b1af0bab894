#pragma once

#include <cstddef>

namespace vesk::text
{
/** Deeper than this, JUCE's XML reader (which recurses once per level) could run out of stack on a
    host's thread. Our own documents are a few levels deep. */
inline constexpr int maxXmlDepth = 64;

/** Why JUCE 7's XML reader can't be trusted with this text, or nullptr when it can. The text is read the
    way that reader reads it, up to the end of the root element (the reader never looks further), and
    must be a plain document as our own writers make it:
    - strict UTF-8 (see isStrictUtf8), which may begin with a byte order mark;
    - before the root only white space, comments and processing instructions: no document type, whose
      entities the reader expands without limit and recursively;
    - inside the root only elements, text, comments and CDATA sections: no processing instruction (the
      reader never returns from one followed by text: "<a><??>x") and no other "<!" declaration;
    - tags written out whole: a name right after "<", attributes as name="value" after white space, end
      tags naming the element they close. The reader takes a damaged tag differently (it recurses into
      what follows an unclosed quote, and returns a root cut off inside its start tag as if it were whole);
    - references only to the five predefined entities and to characters (the reader steps past the end
      of the text after an unfinished one, "<a>&#x1", and expands any other name from a document type);
    - elements nested no deeper than maxXmlDepth, and a root element that is closed;
    - attribute values whose references the reader can expand in reasonable time (it copies the whole
      value for each one). */
const char* juceXmlHazard (const char* text, size_t size);

/** True when juceXmlHazard finds nothing. */
bool isSafeForJuceXml (const char* text, size_t size);
}
