#include "StateBlock.h"

#include "vesk/online/Utf8.h"

#include <cstring>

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

    return vesk::online::isStrictUtf8 (text, length);
}
}
