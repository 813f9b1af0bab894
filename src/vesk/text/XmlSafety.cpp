#include "XmlSafety.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vesk::text
{
namespace
{
    bool startsWith (const char* p, const char* end, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    const char* skipPast (const char* p, const char* end, const char* marker)
    {
        const auto* found = std::search (p, end, marker, marker + std::strlen (marker));
        return found == end ? end : found + std::strlen (marker);
    }

    bool hasNoLaterProcessingInstruction (const char* p, const char* end)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;

        if (startsWith (p, end, "<?"))
        {
            const auto* close = std::search (p + 2, end, "?>", "?>" + 2);
            if (close == end)
                return false;
            p = close + 2;
        }

        return std::search (p, end, "<?", "<?" + 2) == end;
    }

    bool hasOnlyWholeReferences (const char* p, const char* end)
    {
        for (p = std::find (p, end, '&'); p != end; p = std::find (p, end, '&'))
        {
            ++p;
            const auto* name = p;
            while (p < end && (std::isalnum ((unsigned char) *p) || *p == '#'))
                ++p;
            if (p == name || p == end || *p != ';')
                return false;
        }
        return true;
    }

    // The end of a start tag: its ">", stepping over quoted attribute values; end when there is none.
    const char* endOfStartTag (const char* p, const char* end)
    {
        char quote = 0;
        for (; p < end; ++p)
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '>')
            {
                return p;
            }
        }
        return end;
    }

    // Counts open elements as JUCE's reader would descend into them. A tag the reader would refuse stops
    // the reader there, so counting it either way only matters for text the reader never reaches.
    bool isNestedWithin (const char* p, const char* end, int maxDepth)
    {
        int depth = 0;
        for (p = std::find (p, end, '<'); p != end; p = std::find (p, end, '<'))
        {
            if (startsWith (p, end, "<!--"))         p = skipPast (p + 4, end, "-->");
            else if (startsWith (p, end, "<![CDATA[")) p = skipPast (p + 9, end, "]]>");
            else if (startsWith (p, end, "<?"))      p = skipPast (p + 2, end, "?>");
            else if (startsWith (p, end, "<!"))      p = skipPast (p + 2, end, ">");
            else if (startsWith (p, end, "</"))
            {
                --depth;
                p = skipPast (p + 2, end, ">");
            }
            else
            {
                const auto* close = endOfStartTag (p + 1, end);
                if (close == end)
                    return true;
                if (close[-1] != '/' && ++depth > maxDepth)
                    return false;
                p = close + 1;
            }
        }
        return true;
    }
}

const char* juceXmlHazard (const char* text, size_t size)
{
    const char* const end = text + size;
    const char* p = text;
    if (size >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
        p += 3;

    if (! hasNoLaterProcessingInstruction (p, end))
        return "a processing instruction inside the document";
    if (! hasOnlyWholeReferences (p, end))
        return "an unfinished character reference";
    if (! isNestedWithin (p, end, maxXmlDepth))
        return "elements nested too deeply";
    return nullptr;
}

bool isSafeForJuceXml (const char* text, size_t size)
{
    return juceXmlHazard (text, size) == nullptr;
}
}
