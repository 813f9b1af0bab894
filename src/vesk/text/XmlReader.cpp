#include "XmlReader.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::text
{
namespace
{
    const char* const notUtf8 = "not UTF-8 text";
    const char* const noRoot = "no complete root element";
    const char* const rootNotClosed = "the root element is not closed";
    const char* const malformedTag = "a malformed tag";
    const char* const unmatchedEndTag = "an end tag that does not match its element";
    const char* const declaration = "a document type or entity declaration";
    const char* const instruction = "a processing instruction inside the document";
    const char* const unfinishedInstruction = "an unfinished processing instruction";
    const char* const unfinishedReference = "an unfinished character reference";
    const char* const entityReference = "a reference to an entity other than &amp; &lt; &gt; &quot; &apos;";
    const char* const noCharacter = "a reference to a character that does not exist";
    const char* const tooDeep = "elements nested too deeply";
    const char* const tooManyNodes = "more elements or text runs than a document of ours holds";
    const char* const tooManyAttributesOnOneElement = "more attributes on one element than a document of ours holds";
    const char* const tooManyAttributes = "more attributes than a document of ours holds";
    const char* const nameTooLong = "a name longer than any of ours";

    // The white space allowed inside tags and before the root: what our writers put there. JUCE's reader
    // takes more, so anything else there is refused rather than guessed at.
    bool isTagSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // What JUCE's reader passes over between elements and takes as white space in text.
    bool isContentSpace (std::uint32_t c) { return c == ' ' || (c >= 9 && c <= 13); }

    // The ASCII characters JUCE's reader takes in a name; beyond ASCII its answer depends on the locale.
    bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    int digitValue (char c, bool hex)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    char lowerAscii (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    juce::String toJuceString (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    // An element still open, and the name its end tag must give.
    struct OpenElement
    {
        XmlNode* node;
        std::string_view name;
    };

    // Steps through the text once, as JUCE's XmlDocument tokenises it, and builds the tree on the way. Each
    // step returns why it stopped, or nullptr.
    struct Parser
    {
        const char* p;
        const char* end;
        int nodes = 0;
        int attributes = 0;

        bool atEnd() const { return p == end; }

        bool startsWith (const char* prefix) const
        {
            const auto length = std::strlen (prefix);
            return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
        }

        bool startsWithIgnoringCase (const char* prefix) const
        {
            const auto length = std::strlen (prefix);
            return (size_t) (end - p) >= length
                && std::equal (prefix, prefix + length, p, [] (char a, char b) { return a == lowerAscii (b); });
        }

        // Past the next marker, as the reader finds the end of a comment, section or instruction.
        bool skipPast (const char* marker)
        {
            const auto length = std::strlen (marker);
            const auto* found = std::search (p, end, marker, marker + length);
            p = found == end ? end : found + length;
            return found != end;
        }

        // Past a comment, section or instruction: its opening, then up to and past its closing marker.
        bool skipSection (size_t openingLength, const char* closing)
        {
            p += openingLength;
            return skipPast (closing);
        }

        void skipTagSpace()
        {
            while (p < end && isTagSpace (*p))
                ++p;
        }

        std::string_view name()
        {
            const auto* start = p;
            while (p < end && isNameChar (*p))
                ++p;
            return { start, (size_t) (p - start) };
        }

        const char* countNode() { return ++nodes > maxXmlNodes ? tooManyNodes : nullptr; }

        const char* prolog();
        const char* reference (std::string& out);
        const char* characterReference (std::string& out);
        const char* quotedValue (std::string& out);
        const char* attribute (XmlNode& element);
        const char* startTag (XmlNode& element, bool& opened);
        const char* endTag (std::vector<OpenElement>& open);
        const char* skipSpaceAndComments();
        const char* textRun (XmlNode& parent);
        const char* cdata (XmlNode& parent);
        const char* childElement (std::vector<OpenElement>& open);
        const char* content (std::vector<OpenElement>& open);
    };

    // Before the root the reader passes over white space, comments and processing instructions, and
    // reads a document type.
    const char* Parser::prolog()
    {
        for (;;)
        {
            skipTagSpace();
            if (startsWith ("<!--"))
            {
                if (! skipSection (4, "-->"))
                    return noRoot;
            }
            else if (startsWith ("<?"))
            {
                if (! skipSection (2, "?>"))
                    return unfinishedInstruction;
            }
            else if (startsWith ("<!"))
            {
                return declaration;
            }
            else
            {
                return nullptr;
            }
        }
    }

    // At "&": one of the five entities the reader knows by name (in any case, as it compares them) or a
    // character; any other name it would look up in a document type.
    const char* Parser::reference (std::string& out)
    {
        ++p;
        static constexpr std::pair<const char*, char> known[] { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' },
                                                               { "lt;", '<' }, { "gt;", '>' } };
        for (const auto& [entity, character] : known)
        {
            if (startsWithIgnoringCase (entity))
            {
                p += std::strlen (entity);
                out += character;
                return nullptr;
            }
        }

        if (p < end && *p == '#')
            return characterReference (out);

        const auto entity = name();
        return ! entity.empty() && p < end && *p == ';' ? entityReference : unfinishedReference;
    }

    // At "#": digits up to the reader's own limits (8 hex, 12 decimal), then ";", naming a character a
    // string can hold.
    const char* Parser::characterReference (std::string& out)
    {
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        const auto maxDigits = hex ? 8 : 12;
        const auto* digits = p;
        std::uint64_t code = 0;
        for (; p < end && p - digits < maxDigits && digitValue (*p, hex) >= 0; ++p)
            code = code * (hex ? 16 : 10) + (std::uint64_t) digitValue (*p, hex);

        if (p == digits || p == end || *p != ';')
            return unfinishedReference;
        ++p;

        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return noCharacter;
        appendUtf8 (out, (std::uint32_t) code);
        return nullptr;
    }

    // At the opening quote: everything up to the same quote, references expanded, nothing else changed.
    const char* Parser::quotedValue (std::string& out)
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return malformedTag;
        ++p;

        for (;;)
        {
            const auto* run = p;
            while (p < end && *p != quote && *p != '&')
                ++p;
            out.append (run, (size_t) (p - run));
            if (atEnd())
                return rootNotClosed;
            if (*p == quote)
            {
                ++p;
                return nullptr;
            }
            if (const auto* problem = reference (out))
                return problem;
        }
    }

    // At an attribute's name: name="value", white space allowed around the "=".
    const char* Parser::attribute (XmlNode& element)
    {
        const auto attributeName = name();
        if (attributeName.empty())
            return malformedTag;
        if (attributeName.size() > (size_t) maxXmlNameLength)
            return nameTooLong;
        if (element.attributes.size() >= (size_t) maxXmlAttributesPerElement)
            return tooManyAttributesOnOneElement;
        if (++attributes > maxXmlAttributes)
            return tooManyAttributes;

        skipTagSpace();
        if (atEnd())
            return rootNotClosed;
        if (*p != '=')
            return malformedTag;
        ++p;
        skipTagSpace();
        if (atEnd())
            return rootNotClosed;

        std::string value;
        if (const auto* problem = quotedValue (value))
            return problem;
        element.attributes.push_back ({ juce::String (attributeName.data(), attributeName.size()), toJuceString (value) });
        return nullptr;
    }

    // At "<": a name right after it, attributes each after white space, then "/>" or ">" (opened).
    const char* Parser::startTag (XmlNode& element, bool& opened)
    {
        ++p;
        const auto tagName = name();
        if (atEnd())
            return rootNotClosed;
        if (tagName.empty())
            return malformedTag;
        if (tagName.size() > (size_t) maxXmlNameLength)
            return nameTooLong;
        if (const auto* problem = countNode())
            return problem;
        element.tag = juce::String (tagName.data(), tagName.size());

        for (;;)
        {
            const auto* beforeSpace = p;
            skipTagSpace();
            if (atEnd())
                return rootNotClosed;
            if (startsWith ("/>"))
            {
                p += 2;
                opened = false;
                return nullptr;
            }
            if (*p == '>')
            {
                ++p;
                opened = true;
                return nullptr;
            }
            if (p == beforeSpace)
                return malformedTag;
            if (const auto* problem = attribute (element))
                return problem;
        }
    }

    // At "</": the reader closes the innermost open element whatever the tag names; only the name of that
    // element is taken here.
    const char* Parser::endTag (std::vector<OpenElement>& open)
    {
        p += 2;
        const auto tagName = name();
        skipTagSpace();
        if (atEnd())
            return rootNotClosed;
        if (tagName != open.back().name)
            return unmatchedEndTag;
        if (*p != '>')
            return malformedTag;
        ++p;
        open.pop_back();
        return nullptr;
    }

    // Between elements the reader passes over white space and comments (and processing instructions, but it
    // never returns from one followed by text: "<a><??>x").
    const char* Parser::skipSpaceAndComments()
    {
        for (;;)
        {
            while (p < end && isContentSpace ((unsigned char) *p))
                ++p;
            if (! startsWith ("<!--"))
                return nullptr;
            if (! skipSection (4, "-->"))
                return rootNotClosed;
        }
    }

    // Text up to the next tag, as the reader takes it: comments inside left out, references expanded, each
    // line end (CR LF, or CR alone) as LF. Nothing but white space gives no text node.
    const char* Parser::textRun (XmlNode& parent)
    {
        std::string text;
        bool hasContent = false;

        for (;;)
        {
            if (atEnd())
                return rootNotClosed;

            if (*p == '<')
            {
                if (! startsWith ("<!--"))
                    break;
                if (! skipSection (4, "-->"))
                    return rootNotClosed;
            }
            else if (*p == '&')
            {
                const auto from = text.size();
                if (const auto* problem = reference (text))
                    return problem;
                hasContent = hasContent || std::any_of (text.begin() + (std::ptrdiff_t) from, text.end(),
                                                        [] (char c) { return ! isContentSpace ((unsigned char) c); });
            }
            else
            {
                for (; p < end && *p != '<' && *p != '&'; ++p)
                {
                    if (*p == '\r')
                    {
                        if (p + 1 < end && p[1] == '\n')
                            continue;
                        text += '\n';
                        continue;
                    }
                    text += *p;
                    hasContent = hasContent || ! isContentSpace ((unsigned char) *p);
                }
            }
        }

        if (! hasContent)
            return nullptr;
        if (const auto* problem = countNode())
            return problem;
        parent.children.push_back (XmlNode::textNode (toJuceString (text)));
        return nullptr;
    }

    // At "<![CDATA[": its text as it stands, a node of its own even when empty.
    const char* Parser::cdata (XmlNode& parent)
    {
        p += 9;
        const auto* start = p;
        if (! skipPast ("]]>"))
            return rootNotClosed;
        if (const auto* problem = countNode())
            return problem;
        parent.children.push_back (XmlNode::textNode (juce::String::fromUTF8 (start, (int) (p - 3 - start))));
        return nullptr;
    }

    const char* Parser::childElement (std::vector<OpenElement>& open)
    {
        auto& child = open.back().node->children.emplace_back();
        const auto* nameStart = p + 1;
        bool opened = false;
        if (const auto* problem = startTag (child, opened))
            return problem;
        if (! opened)
            return nullptr;
        if (open.size() >= (size_t) maxXmlDepth)
            return tooDeep;
        // The parent gains no child while this one is open, so the pointer stays good.
        open.push_back ({ &child, { nameStart, (size_t) child.tag.getNumBytesAsUTF8() } });
        return nullptr;
    }

    // Inside the root, up to its end tag: text, references, comments, CDATA sections and elements.
    const char* Parser::content (std::vector<OpenElement>& open)
    {
        while (! open.empty())
        {
            const auto* beforeSpace = p;
            if (const auto* problem = skipSpaceAndComments())
                return problem;
            if (atEnd())
                return rootNotClosed;

            const char* problem = nullptr;
            if (*p != '<')
            {
                // A text run starts with the white space in front of it.
                p = beforeSpace;
                problem = textRun (*open.back().node);
            }
            else if (startsWith ("</"))
                problem = endTag (open);
            else if (startsWith ("<![CDATA["))
                problem = cdata (*open.back().node);
            else if (startsWith ("<?"))
                problem = instruction;
            else if (startsWith ("<!"))
                problem = declaration;
            else
                problem = childElement (open);

            if (problem != nullptr)
                return problem;
        }
        return nullptr;
    }

    XmlReading refused (const juce::String& problem) { return { std::nullopt, problem }; }
}

XmlReading readXml (const void* data, size_t size)
{
    auto* text = static_cast<const char*> (data);
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }

    if (size == 0)
        return refused ("empty");
    if (size > (size_t) std::numeric_limits<int>::max())
        return refused ("too large");
    // A NUL byte would cut the text short for JUCE's string functions, and overlong forms decode to other
    // characters than the bytes show.
    if (! isStrictUtf8 (text, size))
        return refused (notUtf8);

    Parser parser { text, text + size };
    if (const auto* problem = parser.prolog())
        return refused (problem);
    if (! parser.startsWith ("<"))
        return refused (noRoot);

    // What follows the root's end the reader never reads.
    auto root = XmlNode::element ({});
    const auto* nameStart = parser.p + 1;
    bool opened = false;
    if (const auto* problem = parser.startTag (root, opened))
        return refused (problem == rootNotClosed || problem == malformedTag ? noRoot : problem);

    if (opened)
    {
        std::vector<OpenElement> open { { &root, { nameStart, (size_t) root.tag.getNumBytesAsUTF8() } } };
        open.reserve ((size_t) maxXmlDepth);
        if (const auto* problem = parser.content (open))
            return refused (problem);
    }
    return { std::move (root), {} };
}

bool isXmlName (const juce::String& name)
{
    const auto* text = name.toRawUTF8();
    const auto length = name.getNumBytesAsUTF8();
    return length > 0 && length <= (size_t) maxXmlNameLength && std::all_of (text, text + length, isNameChar);
}
}
