#pragma once

#include "XmlNode.h"

#include <cstddef>
#include <optional>

namespace vesk::text
{
enum class XmlLayout
{
    lines,     // a header, then an element per line, indented, long attribute lists wrapped (files)
    oneLine    // the header and the whole document on one line (a host's state)
};

/** The document's bytes, laid out as JUCE's writer lays them out, with every character beyond ASCII as
    it stands (UTF-8) rather than as a reference: only "&", "<", ">", '"' and control characters are
    written as references. Nothing when readXml would refuse what it wrote (a name it does not take, more
    elements or attributes than it reads) or when the bytes would pass maxBytes: what we write always
    reads back. A character no text can hold (half of a surrogate pair) is written as U+FFFD. */
std::optional<juce::MemoryBlock> writeXml (const XmlNode& root, XmlLayout layout, size_t maxBytes);
}
