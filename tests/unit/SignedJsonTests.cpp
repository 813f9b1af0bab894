/*
 * Covers the signed-JSON path for update documents. jsonLine writes any value as one canonical
 * line. withoutSignature gives that line for an object minus its top-level sig, and sha256Number
 * turns the line's digest into a number. parseSignedJson returns the object only when sig verifies
 * under an acceptable RSA key. The Verification fixture signs one document with the test key and
 * derives altered copies from it, while key masking and version comparison are checked on their
 * own.
 */
#include "UpdateTestServer.h"

#include "vesk/online/JsonLine.h"
#include "vesk/online/KeyMask.h"
#include "vesk/online/ProductKey.h"
#include "vesk/online/RsaKeyParts.h"
#include "vesk/online/SignedJson.h"
#include "vesk/online/Versions.h"
#include "vesk/text/JsonSafety.h"

using namespace vesk::online;

namespace
{
// Parses UTF-8 text and rewrites it with jsonLine, so the input's layout does not matter.
juce::String line (const char* json) { return jsonLine (juce::JSON::parse (juce::String::fromUTF8 (json))); }

TEST (SignedText, GoldenTexts)
{
    // Whitespace is dropped except for one space after each colon and comma.
    EXPECT_EQ (line ("{ \"a\" : 1,\n  \"b\" : [ true , null ] }"), "{\"a\": 1, \"b\": [true, null]}");
    EXPECT_EQ (line ("{}"), "{}");
    EXPECT_EQ (line ("[]"), "[]");
    EXPECT_EQ (line ("{\"o\": {\"x\": [], \"y\": {}}, \"f\": false}"), "{\"o\": {\"x\": [], \"y\": {}}, \"f\": false}");

    // Escapes: the seven short forms, other control characters as \u00xx; non-ASCII stays raw UTF-8.
    EXPECT_EQ (line ("{\"s\": \"q\\\"b\\\\ \\b\\f\\t\\n\\r \\u0001\\u001F\\u0007 \\/ \xc2\xb7 \xf0\x9d\x84\x9e \\u00e9\"}"),
               juce::String::fromUTF8 ("{\"s\": \"q\\\"b\\\\ \\b\\f\\t\\n\\r \\u0001\\u001f\\u0007 / \xc2\xb7 \xf0\x9d\x84\x9e \xc3\xa9\"}"));

    // Numbers: integers in decimal, fractions as JUCE 8 writes them with at most 15 places.
    EXPECT_EQ (line ("[0, -3, 12345678901234, 1.5, 2.0, -0.25, 0.1, 0.30000000000000004, 123.456, 1e6, 2.5e-7, 0.0]"),
               "[0, -3, 12345678901234, 1.5, 2.0, -0.25, 0.1, 0.3, 123.456, 1.0e6, 2.5e-7, 0.0]");
}

// Only the outer sig member is removed, while nested sig keys and "sig" strings stay. Anything
// that is not an object gives an empty string.
TEST (SignedText, LeavesOutOnlyTheTopLevelSignature)
{
    const auto doc = juce::JSON::parse ("{\"sig\": \"ab\", \"a\": {\"sig\": 1}, \"z\": [\"sig\"]}");
    EXPECT_EQ (withoutSignature (doc), "{\"a\": {\"sig\": 1}, \"z\": [\"sig\"]}");
    EXPECT_EQ (withoutSignature (juce::JSON::parse ("[1, 2]")), "");
    EXPECT_EQ (withoutSignature (juce::var ("text")), "");
}

TEST (SignedText, DigestNumberIsLittleEndian)
{
    // SHA-256("abc") = ba7816bf...f20015ad; the first digest byte is the least significant.
    EXPECT_EQ (sha256Number ("abc").toString (16),
               "ad1500f261ff10b49c7a1796a36103b02322ae5dde404141eacf018fbf1678ba");
}

// Every case starts from one text signed for version 1.0.2. verifies counts success as getting an
// object back.
class Verification : public ::testing::Test
{
protected:
    const juce::RSAKey key = updatetest::testPublicKey();
    const juce::String signedText = updatetest::sign (updatetest::updateDocument ("1.0.2"));

    bool verifies (const juce::String& text) const { return parseSignedJson (text, key).isObject(); }

    // Replaces only the sig member and serialises again, so every other value stays as signed.
    juce::String withSig (const juce::String& sig) const
    {
        auto doc = juce::JSON::parse (signedText);
        doc.getDynamicObject()->setProperty ("sig", sig);
        return juce::JSON::toString (doc);
    }
};

TEST_F (Verification, SignedDocumentVerifiesWhateverItsLayout)
{
    ASSERT_TRUE (verifies (signedText));

    // Pretty-printed, and with "sig" moved to the front: the signed text is written anew from the values.
    auto doc = juce::JSON::parse (signedText);
    // A new object with sig first changes the member order that the serialiser writes.
    auto* moved = new juce::DynamicObject();
    moved->setProperty ("sig", doc["sig"]);

    for (const auto& m : doc.getDynamicObject()->getProperties())
        if (m.name.toString() != "sig")
            moved->setProperty (m.name, m.value);

    EXPECT_TRUE (verifies (juce::JSON::toString (juce::var (moved), false)));
}

TEST_F (Verification, AnyChangeOfContentFails)
{
    // Changes a value, renames a key, flips a bool, moves product to the end, or adds a member,
    // and each of these must fail.
    const juce::StringArray tampered {
        signedText.replace ("1.0.2", "1.0.3"),
        signedText.replace ("\"released\"", "\"release\""),
        signedText.replace ("\"critical\": false", "\"critical\": true"),
        signedText.replace ("{\"product\": \"QUAREL\", ", "{").replace ("\"sig\"", "\"product\": \"QUAREL\", \"sig\""),
        signedText.replace ("\"sig\"", "\"extra\": 1, \"sig\""),
    };

    for (const auto& t : tampered)
    {
        // Guards against a replace that matched nothing, which would leave a correctly signed
        // text.
        ASSERT_NE (t, signedText);
        EXPECT_FALSE (verifies (t)) << t;
    }
}

TEST_F (Verification, SignatureMustBeHexBelowTheModulus)
{
    const auto sig = juce::JSON::parse (signedText)["sig"].toString();
    const auto modulus = RsaKeyParts::of (key).modulus;
    juce::BigInteger s;
    s.parseString (sig, 16);
    auto timesModulus = s;
    timesModulus *= modulus;

    // Uppercase hex is accepted for the same signature.
    EXPECT_TRUE (verifies (withSig (sig.toUpperCase())));

    // Refused inputs are empty text, zero, a sign, a leading space, a non-hex character, a 0x
    // prefix, the modulus itself, and the signature times the modulus.
    const juce::StringArray refused { "", "0", "-" + sig, " " + sig, sig + "g", "0x" + sig, modulus.toString (16),
                                      timesModulus.toString (16) };  // S times n passes JUCE's own test

    for (const auto& bad : refused)
        EXPECT_FALSE (verifies (withSig (bad))) << bad;

    auto noSig = juce::JSON::parse (signedText);
    noSig.getDynamicObject()->removeProperty ("sig");
    EXPECT_FALSE (verifies (juce::JSON::toString (noSig)));

    // A numeric sig is refused even though the document is otherwise the signed one.
    auto numberSig = juce::JSON::parse (signedText);
    numberSig.getDynamicObject()->setProperty ("sig", 12345);
    EXPECT_FALSE (verifies (juce::JSON::toString (numberSig)));
}

TEST_F (Verification, BadInputGivesVoid)
{
    // Empty or broken text, non-object JSON and 100000 opening brackets must all give void.
    const juce::StringArray texts { "", "not json", "{\"a\": ", "[1, 2]", "\"text\"", "42", "null",
                                    juce::String::repeatedString ("[", 100000) };

    for (const auto& t : texts)
        EXPECT_TRUE (parseSignedJson (t, key).isVoid()) << t.substring (0, 40);

    // verifySignedJson refuses a void document and an empty key.
    EXPECT_FALSE (verifySignedJson (juce::var(), key));
    EXPECT_FALSE (verifySignedJson (juce::JSON::parse (signedText), juce::RSAKey()));
}

TEST_F (Verification, NestingDeeperThan32IsRefusedBeforeParsing)
{
    auto nested = [] (int depth)
    {
        juce::var v ("leaf");

        // depth - 1 array wraps around a string leaf give exactly depth levels inside the object.
        for (int i = 1; i < depth; ++i)
            v = updatetest::array ({ v });

        return updatetest::object ({ { "product", "QUAREL" }, { "deep", v } });
    };

    EXPECT_TRUE (verifies (updatetest::sign (nested (vesk::text::maxJsonDepth))));
    EXPECT_FALSE (verifies (updatetest::sign (nested (vesk::text::maxJsonDepth + 1))));
    // Brackets inside a string, escaped quote included, do not count toward depth.
    EXPECT_TRUE (vesk::text::isJsonNestedWithin ("{\"s\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\\\"[[[\"}", 1));
}

TEST_F (Verification, WeakKeysVerifyNothing)
{
    // A 1024-bit key, and one with exponent 1, each "verifying" its own document arithmetically.
    juce::RSAKey shortPublic, shortPrivate;
    juce::RSAKey::createKeyPair (shortPublic, shortPrivate, 1024);
    const auto doc = updatetest::updateDocument ("1.0.2");
    // A document signed with the 1024-bit key fails under the real key and under its own public
    // key.
    EXPECT_FALSE (verifies (signedDocumentText (doc, shortPrivate)));
    EXPECT_FALSE (parseSignedJson (signedDocumentText (doc, shortPrivate), shortPublic).isObject());

    const auto modulus = RsaKeyParts::of (key).modulus.toString (16);
    // With exponent 1 the digest itself would pass as a signature, so the forged sig below must
    // still be refused.
    const juce::RSAKey identity ("1," + modulus);
    const auto digest = sha256Number (withoutSignature (doc)).toString (16);
    auto forged = juce::JSON::parse (signedText);
    forged.getDynamicObject()->setProperty ("sig", digest);
    EXPECT_FALSE (parseSignedJson (juce::JSON::toString (forged), identity).isObject());
}

TEST (ProductKey, Unmasks4096BitKeyThatRejectsTestDocuments)
{
    // The unmasked product key has a 4096-bit modulus and exponent 65537. It rejects a document
    // that the test key accepts.
    const auto key = productVerificationKey();
    const auto parts = RsaKeyParts::of (key);
    EXPECT_EQ (parts.modulus.getHighestBit() + 1, 4096);
    EXPECT_EQ (parts.exponent.toString (16), "10001");
    EXPECT_TRUE (parts.isUsableForVerifying());

    const auto text = updatetest::sign (updatetest::updateDocument ("9.9.9"));
    EXPECT_TRUE (parseSignedJson (text, updatetest::testPublicKey()).isObject());
    EXPECT_FALSE (parseSignedJson (text, key).isObject());
}

TEST (KeyMask, RoundTripsAndNeedsItsLabel)
{
    const auto keyText = updatetest::testPublicKey().toString();
    // The masked text must be lowercase hex with no long run of the key text visible. Unmasking
    // needs the same label, and inputs such as "abc" or "zz" give an empty string.
    const auto material = maskKey (keyText, "label");
    EXPECT_TRUE (material.containsOnly ("0123456789abcdef"));
    EXPECT_FALSE (material.contains (keyText.substring (10, 30)));
    EXPECT_EQ (unmaskKey (material, "label"), keyText);
    EXPECT_NE (unmaskKey (material, "other"), keyText);
    EXPECT_EQ (unmaskKey ("abc", "label"), "");
    EXPECT_EQ (unmaskKey ("zz", "label"), "");
}

TEST (Versions, ComparesLeadingIntegersPartByPart)
{
    struct Case { const char* a; const char* b; int result; };

    // Each dotted part's leading integer is compared as a number, missing parts count as zero and
    // trailing text is ignored. For example 1.10 beats 1.9, 1.007 equals 1.7, and 4294967297 beats
    // 1, so large parts compare correctly.
    const Case cases[] = {
        { "1.0.1", "1.0.1", 0 }, { "1.0.2", "1.0.1", 1 }, { "1.0.1", "1.0.2", -1 }, { "1.10", "1.9", 1 },
        { "1.0", "1.0.0", 0 }, { "1.1", "1.0.9", 1 }, { "2.0-beta", "2.0", 0 }, { "v2.0", "1.0", -1 },
        { " 1.0.2 ", "1.0.1", 1 }, { "", "0", 0 }, { "", "0.0.1", -1 }, { "1..2", "1.0.2", 0 },
        { "4294967297", "1", 1 }, { "1.99999999999999999999999", "1.9", 1 }, { "1.007", "1.7", 0 },
        { "-1.0", "0.1", -1 }, { "1.0.1", "1.0.1.0.0.0", 0 }, { "1.2rc3", "1.2", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.result) << c.a << " vs " << c.b;
        // Every pair is also checked reversed, where the result must flip sign.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}
}
