#pragma once

#include <juce_cryptography/juce_cryptography.h>

namespace vesk::online
{
    /** The key that update documents must be signed for, unmasked from the program's own material;
        empty (and so verifying nothing) if that material does not unmask to a key. */
    juce::RSAKey productVerificationKey();

    /** The label the product key is masked with, for the signing tool's "mask" command. */
    juce::String productKeyLabelText();
}
