/*
 * Verifies a JSON object's "sig" member as a raw RSA value: the signature number raised to the
 * key's exponent must equal the SHA-256 number of the object's one-line text without "sig".
 * Parsing checks nesting depth first, and each step returns void or false at the first failure.
 */
#include "SignedJson.h"

#include "JsonLine.h"
#include "RsaKeyParts.h"
#include "vesk/text/JsonSafety.h"

namespace vesk::online
{
namespace
{
    bool isHexDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
    }
}

juce::var parseSignedJson (const juce::String& text, const juce::RSAKey& key)
{
    // Depth is checked on the raw text, so deeply nested input is refused before juce::JSON::parse
    // sees it.
    if (! vesk::text::isJsonNestedWithin (text, vesk::text::maxJsonDepth))
        return {};

    juce::var document;

    if (juce::JSON::parse (text, document).failed() || document.getDynamicObject() == nullptr)
        return {};

    return verifySignedJson (document, key) ? document : juce::var();
}

bool verifySignedJson (const juce::var& document, const juce::RSAKey& key)
{
    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto sig = object->getProperty ("sig");
    const auto parts = RsaKeyParts::of (key);

    if (! sig.isString() || ! isHexDigits (sig.toString()) || ! parts.isUsableForVerifying())
        return false;

    juce::BigInteger value;
    value.parseString (sig.toString(), 16);

    // JUCE's RSA asserts on a value of zero, and a value at or past the modulus would verify as its remainder.
    if (value.isZero() || value.compare (parts.modulus) >= 0)
        return false;

    const auto signedText = withoutSignature (document);

    // An empty signed text means jsonLine could not write the object, so nothing is verified.
    if (signedText.isEmpty() || ! key.applyToValue (value))
        return false;

    // Requires exact equality with the digest number, so any change to a member other than "sig"
    // changes the text and fails.
    return value.compare (sha256Number (signedText)) == 0;
}

juce::String withoutSignature (const juce::var& document)
{
    if (document.getDynamicObject() == nullptr)
        return {};

    return jsonLine (document, "sig");
}

juce::BigInteger sha256Number (const juce::String& text)
{
    const juce::SHA256 digest (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::BigInteger number;
    number.loadFromMemoryBlock (digest.getRawData());
    return number;
}
}
