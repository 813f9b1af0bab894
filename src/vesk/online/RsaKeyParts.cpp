/*
 * Splits a key's hex "exponent,modulus" text into two BigIntegers and judges whether they are fit
 * for verifying.
 */
#include "RsaKeyParts.h"

namespace vesk::online
{
RsaKeyParts RsaKeyParts::of (const juce::RSAKey& key)
{
    RsaKeyParts parts;
    const auto text = key.toString();
    parts.exponent.parseString (text.upToFirstOccurrenceOf (",", false, false), 16);
    parts.modulus.parseString (text.fromFirstOccurrenceOf (",", false, false), 16);
    return parts;
}

bool RsaKeyParts::isUsableForVerifying() const
{
    // getHighestBit counts from zero, so a modulus whose top bit is bit 2047 counts as 2048 bits.
    return modulus.getHighestBit() + 1 >= 2048 && ! modulus.isNegative()
        && ! exponent.isNegative() && exponent.compare (juce::BigInteger (1)) > 0;
}
}
