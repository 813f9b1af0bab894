#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace vesk::online
{
    /** The parsed document when the text is a JSON object whose "sig" verifies with the key; otherwise void. */
    juce::var parseSignedJson (const juce::String& text, const juce::RSAKey& key);

    /** True when "sig" is a text of hexadecimal digits only, for a number S with 0 < S < modulus, and S raised
        to the key's exponent equals the digest number of the signed text. The key must have a modulus of at
        least 2048 bits and an exponent above 1. */
    bool verifySignedJson (const juce::var& document, const juce::RSAKey& key);

    /** The text a signature covers: the object without its top-level "sig", on one line (see jsonLine).
        Empty when the value is not an object. */
    juce::String withoutSignature (const juce::var& document);

    /** SHA-256 of the text's UTF-8 bytes, read as an unsigned number whose first byte is the least significant. */
    juce::BigInteger sha256Number (const juce::String& text);
}
