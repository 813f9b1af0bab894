#include "HostileXml.h"
#include "JuceXmlAgreement.h"

#include "vesk/text/Utf8.h"
#include "vesk/text/XmlReader.h"
#include "vesk/text/XmlWriter.h"

#include <gtest/gtest.h>

#include <chrono>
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

    std::string repeated (const std::string& piece, int times)
    {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    }

    text::XmlReading read (const std::string& bytes) { return text::readXml (bytes.data(), bytes.size()); }

    std::string attributes (int count, const std::string& prefix = "a")
    {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += " " + prefix + std::to_string (i) + "=\"\"";
        return s;
    }

    std::string asText (const juce::MemoryBlock& bytes) { return bytes.toString().toStdString(); }

    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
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

// Every document is read whole or refused for a reason a log line can give; what is refused is what JUCE's
// reader would crash on, loop on, take apart differently or read slowly, and what is far beyond our own documents.
TEST (XmlReader, TakesOurDocumentsAndRefusesTheRestForAReason)
{
    const std::pair<std::string, const char*> cases[] = {
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", nullptr },
        { "\xef\xbb\xbf<?xml version=\"1.0\"?><x/>", nullptr },
        { "<x a=\"&lt;&amp;&#x41;&#65;\"/>", nullptr },
        { "<x><!-- <a><a><a> --><![CDATA[<a><a>]]></x>", nullptr },
        { "<x a=\"<a>\" b='>'/>", nullptr },
        { nested (text::maxXmlDepth), nullptr },
        { nested (text::maxXmlDepth + 1, "<b/>").replace (0, 3, "<a/>"), nullptr },  // one self-closed: within the limit
        { "<!-- a --><?pi?>\n<x a = 'b'\tc=\"&#233;&#x1F600;&QUOT;\"/><!DOCTYPE after the root: never read", nullptr },
        { "<x><y/>t&gt;ext<y></y ><!--c--></x>", nullptr },
        { "<x a=\"" + repeated ("F:A saved preset&#10;", 2000) + "\"/>", nullptr },   // a long list of favourites
        { "<x a=\"" + repeated ("&#10;", 200000) + "\"/>", nullptr },   // a megabyte of references
        { "<x>" + repeated ("&#10;", 200000) + "</x>", nullptr },
        { "<x" + attributes (text::maxXmlAttributesPerElement) + "/>", nullptr },
        { "<x" + std::string (" ") + std::string ((size_t) text::maxXmlNameLength, 'n') + "=\"\"/>", nullptr },
        { "<x>" + repeated ("<y/>", text::maxXmlNodes - 1) + "</x>", nullptr },

        { "", "empty" },
        { "\xef\xbb\xbf", "empty" },
        { std::string ("<x a=\"1\"/>\0<x", 14), "not UTF-8 text" },
        { "<x a=\"caf\xe9\"/>", "not UTF-8 text" },
        { "<x\xc2\xa0" "a=\"1\"/>", "no complete root element" },
        { "<?xml version=\"1.0\"", "an unfinished processing instruction" },
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><?\?>x</PROPERTIES>", "a processing instruction inside the document" },
        { "<x><?pi x?></x>", "a processing instruction inside the document" },
        { nested (text::maxXmlDepth + 1), "elements nested too deeply" },
        { "<x a=\"1\"", "no complete root element" },
        { "<x a=\"1\" $/>", "no complete root element" },
        { "< x/>", "no complete root element" },
        { "<x a=1/>", "no complete root element" },   // JUCE's reader stops there without an error
        { "just text", "no complete root element" },
        { "<x>", "the root element is not closed" },
        { "<x><y/>", "the root element is not closed" },
        { "<x></x", "the root element is not closed" },
        { "<x><![CDATA[<y>", "the root element is not closed" },
        { "<x><!-- </x>", "the root element is not closed" },
        { "<x><y></x></y>", "an end tag that does not match its element" },
        { "<x><!ENTITY e \"x\"></x>", "a document type or entity declaration" },
        { "<!-- x --><!DOCTYPE x><x/>", "a document type or entity declaration" },
        { "<x>&#x1", "an unfinished character reference" },
        { "<x>&amp</x>", "an unfinished character reference" },
        { "<x a=\"&\"/>", "an unfinished character reference" },
        { "<x a=\"&#1a;\"/>", "an unfinished character reference" },   // JUCE's reader adds any character as a digit
        { "<x a=\"&#x123456789;\"/>", "an unfinished character reference" },   // more digits than JUCE's reader takes
        { "<x a=\"&bogus;\"/>", "a reference to an entity other than" },
        { "<x a=\"&#xD800;\"/>", "a reference to a character that does not exist" },
        { "<x a=\"&#0;\"/>", "a reference to a character that does not exist" },
        { "<x a=\"&#x110000;\"/>", "a reference to a character that does not exist" },
        { "<x><y a=\"1\"b=\"2\"/></x>", "a malformed tag" },
        { "<x" + attributes (text::maxXmlAttributesPerElement + 1) + "/>", "more attributes on one element than" },
        { "<x>" + repeated ("<y" + attributes (text::maxXmlAttributesPerElement / 2) + "/>", 2 * text::maxXmlAttributes / text::maxXmlAttributesPerElement) + "<y a=\"\"/></x>",
          "more attributes than" },
        { "<x>" + repeated ("<y/>", text::maxXmlNodes) + "</x>", "more elements or text runs than" },
        { "<x>" + repeated ("<![CDATA[]]>", text::maxXmlNodes) + "</x>", "more elements or text runs than" },
        { "<x " + std::string ((size_t) text::maxXmlNameLength + 1, 'n') + "=\"\"/>", "a name longer than any of ours" },
        { "<" + std::string ((size_t) text::maxXmlNameLength + 1, 'n') + "/>", "a name longer than any of ours" },
    };

    for (const auto& [bytes, reason] : cases)
    {
        const auto result = read (bytes);
        if (reason == nullptr)
        {
            EXPECT_TRUE (result.root.has_value()) << bytes.substr (0, 120) << ": " << result.problem;
            continue;
        }
        EXPECT_FALSE (result.root.has_value()) << bytes.substr (0, 120);
        EXPECT_TRUE (result.problem.startsWith (reason)) << bytes.substr (0, 120) << ": " << result.problem;
    }
}

// What our reader takes, JUCE's reader reads without an error and to the same tree: attributes, text runs
// (line ends, white space, comments, CDATA, references) and children.
TEST (XmlReader, ReadsWhatJucesReaderReadsFromTheSameText)
{
    const std::string documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"favourites\" val=\"F:Kick&#10;U:Mine &amp; &quot;his&quot;\"/>\r\n</PROPERTIES>\r\n",
        "<QUARELPRESET a1Gain=\"1.5\" presetName=\"Caf&#233; &lt;1&gt;\" presetTags='a;b' presetDescription=\"\xd0\x92\xce\xb1\xe5\xa3\xb0 line\r\nnext\"/>",
        "<!-- c --><QUAREL stateVersion=\"3\"><PARAM id=\"a\" value=\"0.5\"/><MIDI><CC n=\"1\" id=\"a\"/></MIDI>text<![CDATA[<x>]]></QUAREL>",
        "<x a=\"1\" a=\"2\"><y>  </y><y>\t\v\f</y><y> a\r\nb\rc </y><y> <!-- c --> t<!-- d -->u&#32;</y><y>&#32;</y><y>&#65;</y></x>",
        "<x>one<![CDATA[]]>two<y/>three<![CDATA[ \r\n ]]></x>",
        "<x>\xe3\x80\x80</x>",
        nested (text::maxXmlDepth, "<b c=\"d\"/>"),
    };

    for (const auto& document : documents)
    {
        const auto ours = read (document);
        ASSERT_TRUE (ours.root.has_value()) << document << ": " << ours.problem;
        juce::String error;
        const auto juces = juce_xml_agreement::juceReading (document.data(), document.size(), error);
        ASSERT_NE (juces, nullptr) << document;
        EXPECT_TRUE (error.isEmpty()) << document << ": " << error;
        EXPECT_EQ (juce_xml_agreement::firstDifference (*ours.root, *juces), juce::String()) << document;
    }
}

// A document cut anywhere before its root's end tag is refused: JUCE's reader would return a root cut inside
// its start tag as if it were whole.
TEST (XmlReader, EveryCutBeforeTheRootsEndIsRefused)
{
    const std::string documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"favourites\" val=\"F:Kick&#10;U:Mine\"/>\n</PROPERTIES>\n",
        "<QUARELPRESET a1Gain=\"1.5\" presetName=\"Caf&#233; &lt;1&gt;\" presetTags='a;b'/>",
        "<!-- c --><QUAREL stateVersion=\"3\"><PARAM id=\"a\" value=\"0.5\"/>text<![CDATA[<x>]]></QUAREL>",
    };

    for (const auto& document : documents)
    {
        ASSERT_TRUE (read (document).root.has_value()) << document;
        const auto end = document.rfind ('>') + 1;
        for (size_t cut = 0; cut < end; ++cut)
            EXPECT_FALSE (text::readXml (document.data(), cut).root.has_value()) << document.substr (0, cut);
    }
}

// Each document that crashes JUCE's reader is refused, for the reason a log line then gives.
TEST (XmlReader, DocumentsThatCrashJucesReaderAreRefused)
{
    const auto whole = std::string ("<QUAREL presetName=\"Init\"><PARAM id=\"a1Gain\" value=\"0.0\"/></QUAREL>");
    for (const auto& hostile : hostileXmlDocuments ("QUAREL", whole))
    {
        const auto result = read (hostile.text);
        ASSERT_FALSE (result.root.has_value()) << hostile.name;
        EXPECT_TRUE (result.problem == "a document type or entity declaration" || result.problem == "a malformed tag")
            << hostile.name << ": " << result.problem;
    }
}

// Values in every script, with the characters XML spells as references, write and read back the same; the
// text beyond ASCII stands as it is, so a list of a thousand names is not a thousand references.
TEST (XmlWriter, EveryValueReadsBackTheSame)
{
    const juce::String values[] = {
        "", "plain", "a & b < c > d \" e ' f", "line\nnext\r\nthird\rfourth\ttab",
        utf8 ("\xd0\x92\xd0\xbe\xd0\xba\xd0\xb0\xd0\xbb \xd0\xbc\xd1\x8f\xd0\xb3\xd0\xba\xd0\xb8\xd0\xb9 12"),   // Cyrillic
        utf8 ("\xce\xa6\xcf\x89\xce\xbd\xce\xae"), utf8 ("\xe5\xa3\xb0\xe9\x9f\xb3 \xf0\x9f\x8e\x9b"),   // Greek, CJK and beyond the BMP
        juce::String::charToString (1) + juce::String::charToString (0x1f) + juce::String::charToString (0x7f),
        "  spaces around  ", "]]> &amp; &#10;",
    };

    auto root = text::XmlNode::element ("ROOT");
    for (size_t i = 0; i < std::size (values); ++i)
    {
        root.addAttribute ("v" + juce::String ((int) i), values[i]);
        root.addChild (text::XmlNode::element ("CHILD").addAttribute ("v", values[i]));
    }

    for (const auto layout : { text::XmlLayout::lines, text::XmlLayout::oneLine })
    {
        const auto bytes = text::writeXml (root, layout, 1 << 20);
        ASSERT_TRUE (bytes.has_value());
        const auto again = text::readXml (bytes->getData(), bytes->getSize());
        ASSERT_TRUE (again.root.has_value()) << again.problem;
        EXPECT_EQ (*again.root, root) << asText (*bytes);
        EXPECT_NE (asText (*bytes).find ("\xd0\x92\xd0\xbe\xd0\xba"), std::string::npos) << "Cyrillic as it stands";
    }

    // Half of a surrogate pair has no UTF-8 form: it is written as the replacement character.
    auto lone = text::XmlNode::element ("X").addAttribute ("v", juce::String::charToString (0xd800) + "a");
    const auto bytes = text::writeXml (lone, text::XmlLayout::lines, 1 << 20);
    ASSERT_TRUE (bytes.has_value());
    EXPECT_EQ (text::readXml (bytes->getData(), bytes->getSize()).root->getAttribute ("v"), juce::String::charToString (0xfffd) + "a");
}

// For ASCII values the bytes are those JUCE's writer wrote, so files of earlier versions and ours look alike.
TEST (XmlWriter, LaysOutADocumentAsJucesWriterDoes)
{
    auto root = text::XmlNode::element ("QUARELPRESET");
    for (int i = 0; i < 12; ++i)
        root.addAttribute ("b" + juce::String (i) + "_gain", juce::String (i * 0.25));
    root.addAttribute ("presetName", "Kick & \"Snare\" <1>");
    root.addChild (text::XmlNode::element ("PARAM").addAttribute ("id", "a").addAttribute ("value", "0.5"));
    root.addChild (text::XmlNode::element ("MIDI").addChild (text::XmlNode::element ("CC").addAttribute ("cc", "7")));
    root.addChild (text::XmlNode::element ("EMPTY"));

    const auto juces = root.toJuceElement();
    for (const auto layout : { text::XmlLayout::lines, text::XmlLayout::oneLine })
    {
        juce::MemoryOutputStream expected;
        juces->writeTo (expected, layout == text::XmlLayout::lines ? juce::XmlElement::TextFormat() : juce::XmlElement::TextFormat().singleLine());
        const auto bytes = text::writeXml (root, layout, 1 << 20);
        ASSERT_TRUE (bytes.has_value());
        EXPECT_EQ (asText (*bytes), expected.toString().toStdString());
    }
}

// Nothing is written that the reader would refuse: a name it does not take, more than it reads, or more
// bytes than the caller's files may have.
TEST (XmlWriter, WritesNothingTheReaderWouldRefuse)
{
    const auto withAttributes = [] (int count) {
        auto node = text::XmlNode::element ("X");
        for (int i = 0; i < count; ++i)
            node.addAttribute ("a" + juce::String (i), {});
        return node;
    };
    const auto withChildren = [] (int count) {
        auto node = text::XmlNode::element ("X");
        for (int i = 0; i < count; ++i)
            node.addChild (text::XmlNode::element ("Y"));
        return node;
    };
    const auto nestedNodes = [] (int depth) {
        auto node = text::XmlNode::element ("Z");
        for (int i = 1; i < depth; ++i)
            node = text::XmlNode::element ("Y").addChild (std::move (node));
        return node;
    };

    const std::pair<text::XmlNode, bool> cases[] = {
        { withAttributes (text::maxXmlAttributesPerElement), true },
        { withAttributes (text::maxXmlAttributesPerElement + 1), false },
        { withChildren (text::maxXmlNodes - 1), true },
        { withChildren (text::maxXmlNodes), false },
        { nestedNodes (text::maxXmlDepth + 1), true },   // the innermost holds nothing
        { nestedNodes (text::maxXmlDepth + 2), false },
        { text::XmlNode::element ("X").addAttribute ("a b", "1"), false },
        { text::XmlNode::element (utf8 ("\xc3\xa9")), false },
        { text::XmlNode::element ("X").addAttribute ("v", juce::String::repeatedString ("x", 2000)), true },
        { text::XmlNode::element ("X").addAttribute ("v", juce::String::repeatedString ("x", 70000)), false },
    };

    for (const auto& [node, written] : cases)
    {
        const auto bytes = text::writeXml (node, text::XmlLayout::lines, 1 << 16);
        EXPECT_EQ (bytes.has_value(), written) << node.tag << " " << node.attributes.size() << " " << node.children.size();
        if (bytes.has_value())
        {
            EXPECT_TRUE (text::readXml (bytes->getData(), bytes->getSize()).root.has_value());
        }
    }
}
