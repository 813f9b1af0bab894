/*
 * Tests the guards in vesk::text that stand before JUCE's XML reader: isStrictUtf8 on raw bytes,
 * isSafeForJuceXml and juceXmlHazard on documents the reader mishandles, and readXml, which
 * returns either a root element or a problem text. Each test walks a table of byte strings with
 * the verdict or refusal reason expected, built with the helpers nested and repeated for deep or
 * long input. The last test checks the guard against JUCE's own reader, so that what passes reads
 * cleanly and no truncated document passes.
 */
#include "HostileXml.h"

#include "vesk/text/Utf8.h"
#include "vesk/text/XmlSafety.h"
#include "vesk/text/XmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace text = vesk::text;

namespace
{
    // Opens depth elements named a, puts inner in the middle and closes them all; nested (2,
    // "<b/>") gives "<a><a><b/></a></a>", so with an element inside, the depth is one more than
    // the argument.
    std::string nested (int depth, const std::string& inner = {})
    {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        s += inner;
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    }

    // Concatenates the piece times times; repeated ("&#10;", 50000) is 250000 bytes of character
    // references.
    std::string repeated (const std::string& piece, int times)
    {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    }

    // Passes data and size rather than a C string, so an embedded NUL still reaches readXml and
    // can be refused.
    text::XmlReading read (const std::string& bytes) { return text::readXml (bytes.data(), bytes.size()); }
}

TEST (TextGuard, StrictUtf8RefusesEveryMalformedForm)
{
    // Each pair is the bytes and whether isStrictUtf8 must accept them; the empty input counts as
    // valid.
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "plain ascii", true },
        { "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b", true },   // two, three and four bytes
        { "\xef\xbb\xbf<x/>", true },                          // a byte order mark is text
        { std::string ("a\0b", 3), false },                    // NUL: a juce::String stops there
        { "\xc0\xaf", false },                                 // overlong "/"
        { "\xe0\x80\xaf", false },                             // overlong, three bytes
        { "\xed\xa0\x80", false },                             // a surrogate
        { "\xf4\x90\x80\x80", false },                         // past U+10FFFF
        { "\xc3", false },                                     // cut off
        { "\xe2\x82", false },
        { "\x80", false },                                     // a lone continuation byte
        { "\xff", false },
        { "Latin-1 caf\xe9", false },
    };

    // The failure message shows the bytes in hex, since most of these cases do not print.
    for (const auto& [bytes, ok] : cases)
        EXPECT_EQ (text::isStrictUtf8 (bytes.data(), bytes.size()), ok) << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (TextGuard, HazardsOfJucesReaderAreFoundAndOurDocumentsPass)
{
    // Each pair is a document and the verdict isSafeForJuceXml must give. Markup inside comments,
    // CDATA and attribute values never adds to the depth, and whatever follows the root's end
    // passes unchecked. The same reference that passes 200000 times in element text fails 50000
    // times in one attribute value, while a longer piece repeated 2000 times in an attribute
    // passes.
    const std::pair<std::string, bool> cases[] = {
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", true },
        { "\xef\xbb\xbf<?xml version=\"1.0\"?><x/>", true },
        { "<x a=\"&lt;&amp;&#x41;&#65;\"/>", true },
        { "<x><!-- <a><a><a> --><![CDATA[<a><a>]]></x>", true },
        { "<x a=\"<a>\" b='>'/>", true },
        { nested (text::maxXmlDepth), true },
        { nested (text::maxXmlDepth + 1), false },
        { nested (text::maxXmlDepth + 1, "<b/>").replace (0, 3, "<a/>"), true },  // one self-closed: within the limit
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><?\?>x</PROPERTIES>", false },
        { "<x><?pi x?></x>", false },
        { "<x>&#x1", false },
        { "<x>&amp</x>", false },
        { "<x a=\"&\"/>", false },
        { "<?xml version=\"1.0\"", false },
        { "<!-- a --><?pi?>\n<x a = 'b'\tc=\"&#233;&#x1F600;&QUOT;\"/><!DOCTYPE after the root: never read", true },
        { "<x><y/>t&gt;ext<y></y ><!--c--></x>", true },
        { "<x a=\"&#xD800;\"/>", false },                           // a surrogate: no character
        { "<x a=\"&#0;\"/>", false },
        { "<x a=\"&#x110000;\"/>", false },
        { "<x a=\"&#x123456789;\"/>", false },                      // more digits than the reader takes
        { "<x a=\"&#1a;\"/>", false },                              // the reader adds any character as a digit
        { "<x a=\"&bogus;\"/>", false },                            // looked up in a document type
        { "<x a=\"1\"b=\"2\"/>", false },
        { "< x/>", false },
        { "<x a=1/>", false },                                       // the reader stops there without an error
        { "<x><y></x></y>", false },
        { "<x><!ENTITY e \"x\"></x>", false },
        { "<!-- x --><!DOCTYPE x><x/>", false },
        { "<x>", false },
        { "<x><y/>", false },
        { "<x></x", false },
        { "<x a=\"1", false },
        { "<x><![CDATA[<y>", false },
        { "<x><!-- </x>", false },
        { "<x\xc2\xa0" "a=\"1\"/>", false },
        { "<x a=\"" + repeated ("F:A saved preset&#10;", 2000) + "\"/>", true },   // a long list of favourites
        { "<x a=\"" + repeated ("&#10;", 50000) + "\"/>", false },                // quadratic in JUCE's reader
        { "<x>" + repeated ("&#10;", 200000) + "</x>", true },                      // text grows as a stream                       // white space only to some locales
    };

    // Only the first 120 bytes are printed, so the long cases keep the message short.
    for (const auto& [bytes, safe] : cases)
        EXPECT_EQ (text::isSafeForJuceXml (bytes.data(), bytes.size()), safe) << bytes.substr (0, 120);
}

TEST (TextGuard, ReadXmlGivesTheWholeDocumentOrAReason)
{
    // A byte order mark, an XML declaration, CRLF line ends and a non-ASCII attribute, all of
    // which must still give the whole document.
    const auto good = std::string ("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ROOT a=\"\xc3\xa9\"><c/></ROOT>\r\n");
    const auto whole = read (good);
    ASSERT_NE (whole.root, nullptr) << whole.problem;
    EXPECT_TRUE (whole.problem.isEmpty());
    // The attribute must come back as the same UTF-8 bytes decoded, so readXml may not read them
    // as another encoding.
    EXPECT_EQ (whole.root->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (whole.root->getNumChildElements(), 1);

    // Each refused input is paired with the prefix its problem text must start with, leaving room
    // for more detail after it. Cutting the last 12 bytes from good leaves the root's start tag
    // whole and a lone "<" after it, so the reason is an unclosed root, not a missing one.
    const std::pair<std::string, const char*> refused[] = {
        { "", "empty" },
        { "\xef\xbb\xbf", "empty" },
        { std::string ("<ROOT a=\"1\"/>\0<x", 17), "not UTF-8 text" },
        { "<ROOT a=\"caf\xe9\"/>", "not UTF-8 text" },
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><?\?>x</PROPERTIES>", "a processing instruction inside the document" },
        { nested (text::maxXmlDepth + 1), "elements nested too deeply" },
        { "<ROOT a=\"1\"", "no complete root element" },
        { "<ROOT a=\"1\" $/>", "no complete root element" },
        { "just text", "no complete root element" },
        { good.substr (0, good.size() - 12), "the root element is not closed" },
        { "<ROOT><c></ROOT>", "an end tag that does not match its element" },
        { "<!DOCTYPE r [<!ENTITY e \"x&e;\">]><ROOT a=\"&e;\"/>", "a document type or entity declaration" },
        { "<ROOT a=\"&e;\"/>", "a reference to an entity other than" },
        { "<ROOT a=\"&#xDFFF;\"/>", "a reference to a character that does not exist" },
        { "<ROOT><c a='1'b='2'/></ROOT>", "a malformed tag" },
        { "<ROOT a=\"" + repeated ("&#10;", 50000) + "\"/>", "an attribute value with too many references for its length" },
    };

    // A refusal must give both a null root and the expected reason; either alone fails.
    for (const auto& [bytes, reason] : refused)
    {
        const auto result = read (bytes);
        EXPECT_EQ (result.root, nullptr) << bytes;
        EXPECT_TRUE (result.problem.startsWith (reason)) << bytes << ": " << result.problem;
    }
}

// Each document that crashes JUCE's reader is refused, for the reason a log line then gives.
TEST (TextGuard, DocumentsThatCrashJucesReaderAreRefused)
{
    // The root name and a whole, harmless document given to hostileXmlDocuments, from which it
    // builds its cases.
    const auto whole = std::string ("<QUAREL presetName=\"Init\"><PARAM id=\"a1Gain\" value=\"0.0\"/></QUAREL>");
    for (const auto& hostile : hostileXmlDocuments ("QUAREL", whole))
    {
        // A null pointer means no hazard was found, so each hostile case must yield a reason, and
        // only one of the two texts readXml also uses as problem prefixes.
        const auto* hazard = text::juceXmlHazard (hostile.text.data(), hostile.text.size());
        ASSERT_NE (hazard, nullptr) << hostile.name;
        EXPECT_TRUE (juce::String (hazard) == "a document type or entity declaration" || juce::String (hazard) == "a malformed tag")
            << hostile.name << ": " << hazard;
        // readXml must refuse the same documents, not just the hazard check.
        EXPECT_EQ (read (hostile.text).root, nullptr) << hostile.name;
    }
}

// What the guard lets through, JUCE's reader reads without an error and as deep as the guard counted; a
// document cut anywhere before its root's end tag never gets through (the reader would return a root cut
// inside its start tag as if it were whole).
TEST (TextGuard, WhatPassesIsReadWholeAndEveryCutBeforeTheRootsEndIsRefused)
{
    // Documents with entity and character references, a comment before the root, text, CDATA and
    // the deepest nesting allowed.
    const std::string documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"favourites\" val=\"F:Kick&#10;U:Mine &amp; &quot;his&quot;\"/>\n</PROPERTIES>\n",
        "<QUARELPRESET a1Gain=\"1.5\" presetName=\"Caf&#233; &lt;1&gt;\" presetTags='a;b'/>",
        "<!-- c --><QUAREL stateVersion=\"3\"><PARAM id=\"a\" value=\"0.5\"/><MIDI><CC n=\"1\" id=\"a\"/></MIDI>text<![CDATA[<x>]]></QUAREL>",
        nested (text::maxXmlDepth, "<b c=\"d\"/>"),
    };

    for (const auto& document : documents)
    {
        ASSERT_TRUE (text::isSafeForJuceXml (document.data(), document.size())) << document;
        // JUCE's reader parses the same bytes from UTF-8, so a pass from the guard is checked
        // against an error-free read.
        juce::XmlDocument reader (juce::String::fromUTF8 (document.data(), (int) document.size()));
        const auto root = reader.getDocumentElement();
        ASSERT_NE (root, nullptr) << document;
        EXPECT_TRUE (reader.getLastParseError().isEmpty()) << document << ": " << reader.getLastParseError();

        // end lies one past the root's last ">", leaving out a trailing newline; every shorter
        // prefix, the empty one included, must be refused.
        const auto end = document.rfind ('>') + 1;
        for (size_t cut = 0; cut < end; ++cut)
            EXPECT_FALSE (text::isSafeForJuceXml (document.data(), cut)) << document.substr (0, cut);
    }
}
