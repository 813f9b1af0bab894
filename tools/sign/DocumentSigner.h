#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace vesk::online
{
    /** The signature of a document for the private key: the digest number of its signed text raised to the
        key's private exponent, as lower-case hex. Empty for a value that is not an object. */
    juce::String signatureFor (const juce::var& document, const juce::RSAKey& privateKey);

    /** The document as the server sends it: its signed text with "sig" added as the last member. */
    juce::String signedDocumentText (const juce::var& document, const juce::RSAKey& privateKey);
}
