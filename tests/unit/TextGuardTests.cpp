#include "vesk/text/Utf8.h"
#include "vesk/text/XmlSafety.h"
#include "vesk/text/XmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace text = vesk::text;

namespace
{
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

    text::XmlReading read (const std::string& bytes) { return text::readXml (bytes.data(), bytes.size()); }
}

TEST (TextGuard, StrictUtf8RefusesEveryMalformedForm)
{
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

    for (const auto& [bytes, ok] : cases)
        EXPECT_EQ (text::isStrictUtf8 (bytes.data(), bytes.size()), ok) << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (TextGuard, HazardsOfJucesReaderAreFoundAndOurDocumentsPass)
{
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
    };

    for (const auto& [bytes, safe] : cases)
        EXPECT_EQ (text::isSafeForJuceXml (bytes.data(), bytes.size()), safe) << bytes.substr (0, 120);
}

TEST (TextGuard, ReadXmlGivesTheWholeDocumentOrAReason)
{
    const auto good = std::string ("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ROOT a=\"\xc3\xa9\"><c/></ROOT>\r\n");
    const auto whole = read (good);
    ASSERT_NE (whole.root, nullptr) << whole.problem;
    EXPECT_TRUE (whole.problem.isEmpty());
    EXPECT_EQ (whole.root->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (whole.root->getNumChildElements(), 1);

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
        { good.substr (0, good.size() - 12), "not well-formed XML" },
        { "<ROOT><c></ROOT>", "not well-formed XML" },
    };

    for (const auto& [bytes, reason] : refused)
    {
        const auto result = read (bytes);
        EXPECT_EQ (result.root, nullptr) << bytes;
        EXPECT_TRUE (result.problem.startsWith (reason)) << bytes << ": " << result.problem;
    }
}
