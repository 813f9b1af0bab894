#include "StateBlock.h"

#include "vesk/text/Utf8.h"
#include "vesk/text/XmlSafety.h"

#include <cstring>
#include <set>
#include <vector>

namespace ostival
{
namespace
{
    constexpr juce::uint32 xmlBlockMagic = 0x21324356;   // "VC2!"
    constexpr int xmlBlockHeaderSize = 8;

    // The length of the text as the header gives it (read signed, as getXmlFromBinary does), or 0 when
    // the bytes are no XML block.
    int statedTextLength (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= xmlBlockHeaderSize || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
            return 0;
        return juce::jmax (0, (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    }
}

bool isXmlBlockWithUtf8Text (const void* data, int sizeInBytes)
{
    // The text getXmlFromBinary would take: as long as the header says and the block holds, cut at a NUL.
    const auto statedLength = statedTextLength (data, sizeInBytes);
    if (statedLength <= 0)
        return false;

    const auto* text = static_cast<const char*> (data) + xmlBlockHeaderSize;
    auto length = (size_t) juce::jmin (sizeInBytes - xmlBlockHeaderSize, statedLength);
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);

    return vesk::text::isStrictUtf8 (text, length) && vesk::text::isSafeForJuceXml (text, length);
}

juce::String xmlBlockLengthMismatch (const void* data, int sizeInBytes)
{
    const auto statedLength = statedTextLength (data, sizeInBytes);
    if (statedLength <= 0)
        return {};

    const auto presentLength = sizeInBytes - xmlBlockHeaderSize;
    const auto* text = static_cast<const char*> (data) + xmlBlockHeaderSize;
    const auto stated = juce::String (statedLength) + " bytes of XML text";

    if (presentLength < statedLength)
        return "it is cut short: its header gives " + stated + ", only " + juce::String (presentLength) + " follow";

    // Zeros where text should be: a block padded out to its length after it was cut.
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, (size_t) statedLength)))
        return "its text ends after " + juce::String ((int) (nul - text)) + " of the " + stated + " its header gives";

    if (presentLength > statedLength && text[statedLength] != 0)
        return "its text runs on past the " + stated + " its header gives";

    return {};
}
}

namespace ostival
{
bool hasNoRepeatedAttributes (const juce::XmlElement& xml)
{
    // A list of elements still to look at rather than recursion: a host's chunk may nest deeply.
    std::vector<const juce::XmlElement*> toVisit { &xml };
    while (! toVisit.empty())
    {
        const auto* element = toVisit.back();
        toVisit.pop_back();

        std::set<juce::String> names;
        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (! names.insert (element->getAttributeName (i)).second)
                return false;

        for (const auto* child : element->getChildIterator())
            toVisit.push_back (child);
    }
    return true;
}
}

namespace ostival
{
juce::StringArray keepFirstChildPerId (juce::ValueTree& state)
{
    juce::StringArray repeated;
    std::set<juce::String> seen;
    for (int i = 0; i < state.getNumChildren();)
    {
        const auto child = state.getChild (i);
        if (child.hasProperty ("id") && ! seen.insert (child.getProperty ("id").toString()).second)
        {
            repeated.addIfNotAlreadyThere (child.getProperty ("id").toString());
            state.removeChild (i, nullptr);
            continue;
        }
        ++i;
    }
    return repeated;
}
}
