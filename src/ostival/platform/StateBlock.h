#pragma once

#include <juce_core/juce_core.h>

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
/** True when no two children of the root carry the same "id": of two values for one parameter, a
    restore would apply one and the next save consult the other. */
bool hasNoRepeatedIds (const juce::XmlElement& xml);
}
