#pragma once

#include "vesk/text/XmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace ostival
{
/** The largest state block saved or taken: ours are a few kilobytes, with every MIDI assignment made. */
inline constexpr size_t maxStateBytes = 1 << 20;

/** The document in JUCE's XML block (as copyXmlToBinary writes it): its text, as long as the header gives
    and the bytes hold, up to the first NUL, read with readXml. No root and no problem when the bytes are
    no XML block at all. */
vesk::text::XmlReading readXmlBlock (const void* data, int sizeInBytes);

/** The XML block for a tree, as copyXmlToBinary writes one (the text on one line, characters beyond ASCII
    as they stand), or nothing when it would pass maxBytes or hold more than readXmlBlock reads. */
std::optional<juce::MemoryBlock> xmlBlockOf (const juce::ValueTree& tree, size_t maxBytes);

/** Why the bytes present do not hold the whole text that the length in an XML block's header gives, or
    an empty string when they do (or when the bytes are no XML block at all: readXmlBlock says so). copyXmlToBinary ends the text with a zero byte; whatever follows that is not ours and is let be
    (JUCE's VST3 wrapper appends its own data, and cuts it off again only while that data is whole).
    A block cut short is refused: JUCE's reader takes text that ends inside the root's start tag for a
    whole document without a single value. */
juce::String xmlBlockLengthMismatch (const void* data, int sizeInBytes);
}

namespace ostival
{
/** True when no element of the document names an attribute twice. A tree keeps both: a restore would
    apply the first and the next save would write the last. */
bool hasNoRepeatedAttributes (const vesk::text::XmlNode& xml);

/** The tree of a document as ValueTree::fromXml makes it (text left out, "base64:" attributes as binary
    data), in one pass over the document. */
juce::ValueTree valueTreeOf (const vesk::text::XmlNode& xml);
}

namespace ostival
{
/** Removes every child of the state's root whose "id" an earlier child already carries, and returns
    those ids. The parameter state binds a parameter to the last child naming it, the rest of the state
    code to the first: with one child per id, a restore and the next save use the same value. */
juce::StringArray keepFirstChildPerId (juce::ValueTree& state);
}
