/*
 * Reads and writes state in the binary XML block layout: an 8-byte header of magic and text
 * length, then the text and a NUL. It also checks a block's stated length against the bytes
 * present. Saving turns a ValueTree into an XmlNode and writes it on one line within a byte
 * budget; loading reads the text back into an XmlNode, which valueTreeOf turns into a tree.
 * statedTextLength is the one place the header is parsed, shared by reading and checking. Two
 * checks catch repeated attributes and repeated child ids, which a tree would resolve differently
 * on restore and on save.
 */
#include "StateBlock.h"

#include "vesk/text/XmlWriter.h"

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
        // Null data, a wrong magic, or a block no longer than the header (no text byte at all) all
        // count as no block.
        if (data == nullptr || sizeInBytes <= xmlBlockHeaderSize || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
            return 0;
        // A length field of 0xFFFFFFFF reads as -1 and comes out as 0, so a negative length also
        // means no block.
        return juce::jmax (0, (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    }
}

vesk::text::XmlReading readXmlBlock (const void* data, int sizeInBytes)
{
    // The text getXmlFromBinary would take: as long as the header says and the block holds, cut at a NUL.
    const auto statedLength = statedTextLength (data, sizeInBytes);
    if (statedLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + xmlBlockHeaderSize;
    // Example: 20 bytes with a stated length of 15 give min (12, 15) = 12 bytes to read, shorter
    // still if a NUL comes first.
    auto length = (size_t) juce::jmin (sizeInBytes - xmlBlockHeaderSize, statedLength);
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (nul - text);

    return vesk::text::readXml (text, length);
}

namespace
{
    vesk::text::XmlNode xmlNodeOf (const juce::ValueTree& tree)
    {
        auto node = vesk::text::XmlNode::element (tree.getType().toString());
        node.attributes.reserve ((size_t) tree.getNumProperties());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i).toString();
            const auto& value = tree.getProperty (name);
            // Binary properties are stored as base64 text under a "base64:" prefixed name, which
            // valueTreeOf turns back into binary data.
            if (const auto* binary = value.getBinaryData())
                node.addAttribute ("base64:" + name, binary->toBase64Encoding());
            else
                node.addAttribute (name, value.toString());
        }

        node.children.reserve ((size_t) tree.getNumChildren());
        for (const auto& child : tree)
            node.addChild (xmlNodeOf (child));
        return node;
    }
}

std::optional<juce::MemoryBlock> xmlBlockOf (const juce::ValueTree& tree, size_t maxBytes)
{
    const auto text = vesk::text::writeXml (xmlNodeOf (tree), vesk::text::XmlLayout::oneLine,
                                            maxBytes - juce::jmin (maxBytes, (size_t) xmlBlockHeaderSize + 1));
    if (! text.has_value())
        return std::nullopt;

    juce::MemoryOutputStream block;
    block.writeInt ((int) xmlBlockMagic);
    // The stated length counts the text only, not the NUL written after it.
    block.writeInt ((int) text->getSize());
    block.write (text->getData(), text->getSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}

juce::String xmlBlockLengthMismatch (const void* data, int sizeInBytes)
{
    const auto statedLength = statedTextLength (data, sizeInBytes);
    if (statedLength <= 0)
        return {};

    const auto presentLength = sizeInBytes - xmlBlockHeaderSize;
    const auto* text = static_cast<const char*> (data) + xmlBlockHeaderSize;
    const auto stated = juce::String (statedLength) + " bytes of XML text";

    // Example: a header giving 100 with only 60 bytes after it is reported as cut short.
    if (presentLength < statedLength)
        return "it is cut short: its header gives " + stated + ", only " + juce::String (presentLength) + " follow";

    // Zeros where text should be: a block padded out to its length after it was cut.
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, (size_t) statedLength)))
        return "its text ends after " + juce::String ((int) (nul - text)) + " of the " + stated + " its header gives";

    // The byte just past the stated text must be the NUL that ends it. When the block holds
    // exactly the stated length, no terminator is asked for.
    if (presentLength > statedLength && text[statedLength] != 0)
        return "its text runs on past the " + stated + " its header gives";

    return {};
}
}

namespace ostival
{
bool hasNoRepeatedAttributes (const vesk::text::XmlNode& xml)
{
    // A list of elements still to look at rather than recursion, however deep the document.
    std::vector<const vesk::text::XmlNode*> toVisit { &xml };
    while (! toVisit.empty())
    {
        const auto* element = toVisit.back();
        toVisit.pop_back();

        // Names are compared within one element only: the same attribute on a parent and on its
        // child is no repeat.
        std::set<juce::String> names;
        for (const auto& attribute : element->attributes)
            if (! names.insert (attribute.name).second)
                return false;

        for (const auto& child : element->children)
            toVisit.push_back (&child);
    }
    return true;
}

juce::ValueTree valueTreeOf (const vesk::text::XmlNode& xml)
{
    juce::ValueTree tree (xml.tag);
    for (const auto& attribute : xml.attributes)
    {
        juce::MemoryBlock binary;
        // When the base64 text does not decode, the attribute is kept as text under its full
        // prefixed name.
        if (attribute.name.startsWith ("base64:") && binary.fromBase64Encoding (attribute.value))
            tree.setProperty (attribute.name.substring (7), binary, nullptr);
        else
            tree.setProperty (attribute.name, attribute.value, nullptr);
    }

    for (const auto& child : xml.children)
        if (! child.isText())
            tree.appendChild (valueTreeOf (child), nullptr);
    return tree;
}
}

namespace ostival
{
juce::StringArray keepFirstChildPerId (juce::ValueTree& state)
{
    juce::StringArray repeated;
    std::set<juce::String> seen;
    // i is not advanced after a removal, because the next child then moves into index i.
    for (int i = 0; i < state.getNumChildren();)
    {
        const auto child = state.getChild (i);
        // Children without an "id" are all kept, however many there are.
        if (child.hasProperty ("id") && ! seen.insert (child.getProperty ("id").toString()).second)
        {
            // An id met three times is listed once, though two children carrying it are removed.
            repeated.addIfNotAlreadyThere (child.getProperty ("id").toString());
            state.removeChild (i, nullptr);
            continue;
        }
        ++i;
    }
    return repeated;
}
}
