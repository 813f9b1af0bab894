/*
 * Masks and unmasks text by XORing its UTF-8 bytes with a keystream built from SHA-256 hashes of
 * the label. Because XOR undoes itself, maskKey and unmaskKey are inverses for the same label.
 */
#include "KeyMask.h"

#include "vesk/text/Utf8.h"

#include <juce_cryptography/juce_cryptography.h>

namespace vesk::online
{
namespace
{
    juce::MemoryBlock keystream (const juce::String& label, size_t size)
    {
        juce::MemoryBlock stream;

        // Each block hashes "label/0", "label/1" and so on into 32 bytes, and the last block is
        // cut to size: 70 bytes need three blocks.
        for (int block = 0; stream.getSize() < size; ++block)
        {
            const auto seed = label + "/" + juce::String (block);
            stream.append (juce::SHA256 (seed.toRawUTF8(), seed.getNumBytesAsUTF8()).getRawData().getData(), 32);
        }

        stream.setSize (size);
        return stream;
    }

    void applyKeystream (juce::MemoryBlock& data, const juce::String& label)
    {
        const auto stream = keystream (label, data.getSize());

        for (size_t i = 0; i < data.getSize(); ++i)
            data[i] = (char) (data[i] ^ stream[i]);
    }
}

juce::String unmaskKey (const juce::String& material, const juce::String& label)
{
    const auto hex = material.removeCharacters (" \t\r\n");

    // Whitespace is removed first, so wrapped material still reads; an odd digit count or any
    // other character gives an empty text.
    if (hex.isEmpty() || hex.length() % 2 != 0 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
        return {};

    juce::MemoryBlock data;
    data.loadFromHexString (hex);
    applyKeystream (data, label);

    // Bytes that are not strict UTF-8, as a wrong label or altered material can produce, give an
    // empty text.
    if (! vesk::text::isStrictUtf8 (data.getData(), data.getSize()))
        return {};

    return data.toString();
}

juce::String maskKey (const juce::String& keyText, const juce::String& label)
{
    juce::MemoryBlock data (keyText.toRawUTF8(), keyText.getNumBytesAsUTF8());
    applyKeystream (data, label);
    return juce::String::toHexString (data.getData(), (int) data.getSize(), 0);
}
}
