/*
 * Signs a document's text with an RSA private key and adds the hex signature to that text as a
 * final "sig" member; both functions start from the same withoutSignature text.
 */
#include "DocumentSigner.h"

#include "vesk/online/SignedJson.h"

namespace vesk::online
{
juce::String signatureFor (const juce::var& document, const juce::RSAKey& privateKey)
{
    const auto text = withoutSignature (document);

    if (text.isEmpty())
        return {};

    auto value = sha256Number (text);
    // Empty when applyToValue fails.
    return privateKey.applyToValue (value) ? value.toString (16) : juce::String();
}

juce::String signedDocumentText (const juce::var& document, const juce::RSAKey& privateKey)
{
    const auto text = withoutSignature (document);
    const auto sig = signatureFor (document, privateKey);

    if (text.isEmpty() || sig.isEmpty())
        return {};

    const auto member = "\"sig\": \"" + sig + "\"";
    // Replaces the closing brace so the member goes last; "{}" takes no comma.
    return text.dropLastCharacters (1) + (text == "{}" ? member : ", " + member) + "}";
}
}
