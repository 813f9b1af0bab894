#pragma once

#include <juce_core/juce_core.h>

namespace vesk::online
{
    /** The verification key is kept masked in the program, so that it is not a plain string to find and swap:
        the key text's bytes XOR a keystream of SHA-256 blocks of the label and a block counter, as hex digits.
        unmaskKey gives the key text back (JUCE's "exponent,modulus" form); empty when the material is not
        hex digits of whole bytes. */
    juce::String unmaskKey (const juce::String& material, const juce::String& label);

    /** The inverse of unmaskKey, for the signing tool. */
    juce::String maskKey (const juce::String& keyText, const juce::String& label);
}
