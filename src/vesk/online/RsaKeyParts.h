#pragma once

#include <juce_cryptography/juce_cryptography.h>

namespace vesk::online
{
    /** The two numbers of a juce::RSAKey, read from its text form (JUCE keeps them to itself). */
    struct RsaKeyParts
    {
        juce::BigInteger exponent, modulus;

        static RsaKeyParts of (const juce::RSAKey& key);

        /** A modulus of at least 2048 bits and an exponent above 1 (an exponent of 1 would accept any digest). */
        bool isUsableForVerifying() const;
    };
}
