#include "StateBlock.h"

#include "vesk/text/Utf8.h"
#include "vesk/text/XmlSafety.h"

#include <cstring>
#include <set>
#include <vector>

namespace ostival
{
bool isXmlBlockWithUtf8Text (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;   // "VC2!"
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magic)
        return false;

    // The text getXmlFromBinary would take: as long as the header says and the block holds, cut at a NUL.
    const auto statedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (statedLength <= 0)
        return false;

    const auto* text = static_cast<const char*> (data) + headerSize;
    auto length = (size_t) juce::jmin (sizeInBytes - headerSize, statedLength);
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);

    return vesk::text::isStrictUtf8 (text, length) && vesk::text::isSafeForJuceXml (text, length);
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
