#pragma once

#include "XmlNode.h"

#include <cstddef>
#include <optional>

namespace vesk::text
{
/** What a document from outside (a file, a host's state) may hold at most. Our own documents stay far
    below each: a host state has about 200 elements of at most 5 attributes, a preset one element of about
    70, and their names are a few dozen characters long. Each bound keeps the time to read a document
    in proportion to its size, and the work done with it afterwards (every attribute name becomes one of
    JUCE's pooled identifiers) small. */
inline constexpr int maxXmlDepth = 64;
inline constexpr int maxXmlNodes = 4096;
inline constexpr int maxXmlAttributesPerElement = 1024;
inline constexpr int maxXmlAttributes = 16384;
inline constexpr int maxXmlNameLength = 256;

/** A document read from bytes that came from outside: its root element, or nothing and a short reason
    that a log line can carry. */
struct XmlReading
{
    std::optional<XmlNode> root;
    juce::String problem;
};

/** Reads a whole document in one pass, in time that grows with its length alone. It must be a plain
    document as our writers make it (and as JUCE's writer made those of earlier versions):
    - strict UTF-8 (see isStrictUtf8), which may begin with a byte order mark;
    - before the root only white space, comments and processing instructions; no document type;
    - inside the root only elements, text, comments and CDATA sections;
    - tags written out whole: a name right after "<", attributes as name="value" (or 'value') after white
      space, end tags naming the element they close;
    - references only to the five predefined entities and to characters that exist;
    - within the bounds above, and a root element that is closed.
    What it gives is what JUCE's reader gives for the same text (text runs, white space between tags and
    line ends in text included), so documents of earlier versions read as they always did. What follows
    the root is not read. */
XmlReading readXml (const void* data, size_t size);

/** True for a name the reader takes: ASCII letters, digits, "_", "-", ":" and ".", not too long. */
bool isXmlName (const juce::String& name);
}
