#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ostival
{
/** True when the bytes are JUCE's XML block (as copyXmlToBinary writes it) and its text, up to the first
    NUL, is well-formed UTF-8 that JUCE's XML reader can be trusted with (see isSafeForJuceXml). The reader
    steps past the end of text that is not UTF-8, so a block must pass this before getXmlFromBinary sees it. */
bool isXmlBlockWithUtf8Text (const void* data, int sizeInBytes);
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
