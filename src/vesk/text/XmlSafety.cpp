#include "XmlSafety.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    const char* const slowValue = "an attribute value with too many references for its length";

    // JUCE's reader appends each reference in an attribute value on its own, and its string grows by the
    // bytes needed only: the copying grows with references times length (a 1 MiB value of references
    // takes seconds). Our longest lists, thousands of entries, stay well below this.
    constexpr std::uint64_t maxReferencesTimesLength = std::uint64_t (1) << 30;

    // The white space our writers put between tags. JUCE's reader takes more (any iswspace character),
    // so anything else there is refused rather than guessed at.
    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

    // Steps through the text as JUCE's XmlDocument does and stops at the first place where the two could
    // part. Each step returns why it stopped, or nullptr.
    struct Scan
    {
        const char* p;
        const char* end;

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

        void skipSpace()
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        std::string_view name()
        {
            const auto* start = p;
            while (p < end && isNameChar (*p))
                ++p;
            return { start, (size_t) (p - start) };
        }

        const char* prolog();
        const char* reference();
        const char* characterReference();
        const char* quotedValue();
        const char* startTag (std::vector<std::string_view>& open);
        const char* endTag (std::vector<std::string_view>& open);
        const char* content (std::vector<std::string_view>& open);
    };

    // Before the root the reader passes over white space, comments and processing instructions, and
    // reads a document type.
    const char* Scan::prolog()
    {
        for (;;)
        {
            skipSpace();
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
    const char* Scan::reference()
    {
        ++p;
        for (const char* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (known))
            {
                p += std::strlen (known);
                return nullptr;
            }
        }

        if (p < end && *p == '#')
            return characterReference();

        const auto entity = name();
        return ! entity.empty() && p < end && *p == ';' ? entityReference : unfinishedReference;
    }

    // At "#": digits up to the reader's own limits (8 hex, 12 decimal), then ";", naming a character a
    // string can hold.
    const char* Scan::characterReference()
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
        return nullptr;
    }

    // At the opening quote: the reader takes everything up to the same quote, references expanded.
    const char* Scan::quotedValue()
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return malformedTag;
        const auto* start = ++p;
        std::uint64_t references = 0;

        for (;;)
        {
            while (p < end && *p != quote && *p != '&')
                ++p;
            if (atEnd())
                return rootNotClosed;
            if (*p == quote)
            {
                const auto length = (std::uint64_t) (p++ - start);
                return references * length > maxReferencesTimesLength ? slowValue : nullptr;
            }
            if (const auto* hazard = reference())
                return hazard;
            ++references;
        }
    }

    // At "<": a name right after it, attributes each after white space, then "/>" or ">". An element left
    // open joins the list of open ones.
    const char* Scan::startTag (std::vector<std::string_view>& open)
    {
        ++p;
        const auto tagName = name();
        if (atEnd())
            return rootNotClosed;
        if (tagName.empty())
            return malformedTag;

        for (;;)
        {
            const auto* beforeSpace = p;
            skipSpace();
            if (atEnd())
                return rootNotClosed;
            if (startsWith ("/>"))
            {
                p += 2;
                return nullptr;
            }
            if (*p == '>')
            {
                ++p;
                if (open.size() >= (size_t) maxXmlDepth)
                    return tooDeep;
                open.push_back (tagName);
                return nullptr;
            }

            if (p == beforeSpace || name().empty())
                return malformedTag;
            skipSpace();
            if (atEnd())
                return rootNotClosed;
            if (*p != '=')
                return malformedTag;
            ++p;
            skipSpace();
            if (atEnd())
                return rootNotClosed;
            if (const auto* hazard = quotedValue())
                return hazard;
        }
    }

    // At "</": the reader closes the innermost open element whatever the tag names; only the name of that
    // element is taken here.
    const char* Scan::endTag (std::vector<std::string_view>& open)
    {
        p += 2;
        const auto tagName = name();
        skipSpace();
        if (atEnd())
            return rootNotClosed;
        if (tagName != open.back())
            return unmatchedEndTag;
        if (*p != '>')
            return malformedTag;
        ++p;
        open.pop_back();
        return nullptr;
    }

    // Inside the root, up to its end tag: text, references, comments, CDATA sections and elements.
    const char* Scan::content (std::vector<std::string_view>& open)
    {
        while (! open.empty())
        {
            p = std::find_if (p, end, [] (char c) { return c == '<' || c == '&'; });
            if (atEnd())
                return rootNotClosed;

            const char* hazard = nullptr;
            if (*p == '&')
                hazard = reference();
            else if (startsWith ("<!--"))
                hazard = skipSection (4, "-->") ? nullptr : rootNotClosed;
            else if (startsWith ("<![CDATA["))
                hazard = skipSection (9, "]]>") ? nullptr : rootNotClosed;
            else if (startsWith ("<?"))
                hazard = instruction;
            else if (startsWith ("<!"))
                hazard = declaration;
            else if (startsWith ("</"))
                hazard = endTag (open);
            else
                hazard = startTag (open);

            if (hazard != nullptr)
                return hazard;
        }
        return nullptr;
    }
}

const char* juceXmlHazard (const char* text, size_t size)
{
    Scan scan { text, text + size };
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
        scan.p += 3;

    if (! isStrictUtf8 (scan.p, (size_t) (scan.end - scan.p)))
        return notUtf8;

    if (const auto* hazard = scan.prolog())
        return hazard;
    if (! scan.startsWith ("<"))
        return noRoot;

    // What follows the root's end the reader never reads.
    std::vector<std::string_view> open;
    open.reserve ((size_t) maxXmlDepth);
    if (const auto* hazard = scan.startTag (open))
        return hazard == rootNotClosed || hazard == malformedTag ? noRoot : hazard;
    return scan.content (open);
}

bool isSafeForJuceXml (const char* text, size_t size)
{
    return juceXmlHazard (text, size) == nullptr;
}
}
