// Update documents: any text from the network is refused or verified with the test key, never crashes.
// A document's signed text parses back to the same signed text (else the maker's signature could never
// verify). What the checker reads of a verified document is read here of any parsed one (no input could carry
// a valid signature), and the version comparison is a consistent order on any two texts.
#include "FuzzSupport.h"

#include "vesk/online/JsonLine.h"
#include "vesk/online/SignedJson.h"
#include "vesk/online/UpdateDocument.h"
#include "vesk/online/Versions.h"
#include "vesk/text/JsonSafety.h"
#include "vesk/text/Utf8.h"
#include "TestPaths.h"

namespace
{
const juce::RSAKey& testKey()
{
    static const juce::RSAKey key (juce::File (testpaths::dataDir()).getChildFile ("update/test-public.juce").loadFileAsString().trim());
    return key;
}

void checkVersionOrder (const juce::String& a, const juce::String& b)
{
    using vesk::online::compareVersions;

    const auto ab = compareVersions (a, b);
    QUAREL_FUZZ_CHECK (ab >= -1 && ab <= 1);
    QUAREL_FUZZ_CHECK (compareVersions (b, a) == -ab);
    QUAREL_FUZZ_CHECK (compareVersions (a, a) == 0);
}

void checkParsedDocument (const juce::String& text)
{
    using namespace vesk::online;

    juce::var document;
    if (! vesk::text::isJsonNestedWithin (text, vesk::text::maxJsonDepth) || juce::JSON::parse (text, document).failed())
        return;

    UpdateInfo info;
    if (readUpdateDocument (document, info))
        checkVersionOrder (info.latest, QUAREL_VERSION_STRING);

    const auto signedText = withoutSignature (document);
    if (signedText.isEmpty())
        return;

    juce::var reparsed;
    QUAREL_FUZZ_CHECK (juce::JSON::parse (signedText, reparsed).wasOk());
    QUAREL_FUZZ_CHECK (withoutSignature (reparsed) == signedText);
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The transport hands over the body as text only when it is strict UTF-8.
    if (! vesk::text::isStrictUtf8 (data, size))
        return 0;

    const auto text = quarel::fuzz::utf8Text (data, size);
    const auto document = vesk::online::parseSignedJson (text, testKey());
    if (! document.isVoid())
        QUAREL_FUZZ_CHECK (vesk::online::verifySignedJson (document, testKey()));

    checkParsedDocument (text);

    const auto newline = text.indexOfChar ('\n');
    if (newline >= 0)
        checkVersionOrder (text.substring (0, newline), text.substring (newline + 1));
    else
        checkVersionOrder (text, QUAREL_VERSION_STRING);
    return 0;
}
