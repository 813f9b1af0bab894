#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ostival
{
/** True when the bytes are JUCE's XML block (as copyXmlToBinary writes it) and its text, up to the first
    NUL, is well-formed UTF-8 that JUCE's XML reader can be trusted with (see isSafeForJuceXml). The reader
    steps past the end of text that is not UTF-8, so a block must pass this before getXmlFromBinary sees it. */
bool isXmlBlockWithUtf8Text (const void* data, int sizeInBytes);

/** Why the bytes present do not hold the whole text that the length in an XML block's header gives, or
    an empty string when they do (or when the bytes are no XML block at all: isXmlBlockWithUtf8Text says
    so). copyXmlToBinary ends the text with a zero byte; whatever follows that is not ours and is let be
    (JUCE's VST3 wrapper appends its own data, and cuts it off again only while that data is whole).
    A block cut short is refused: JUCE's reader takes text that ends inside the root's start tag for a
    whole document without a single value. */
juce::String xmlBlockLengthMismatch (const void* data, int sizeInBytes);
}

namespace ostival
{
/** True when no element of the document names an attribute twice. JUCE keeps both: a restore would
    apply the first and the next save would write the last. */
bool hasNoRepeatedAttributes (const juce::XmlElement& xml);
}

namespace ostival
{
/** Removes every child of the state's root whose "id" an earlier child already carries, and returns
    those ids. The parameter state binds a parameter to the last child naming it, the rest of the state
    code to the first: with one child per id, a restore and the next save use the same value. */
juce::StringArray keepFirstChildPerId (juce::ValueTree& state);
}
