/*
 * Screens raw XML bytes before they reach JUCE's reader. After skipping a UTF-8 byte order mark,
 * one pass rejects any processing instruction other than a single leading one, and another rejects
 * any "&" that is not followed by letters, digits or "#" and then ";".
 */
#include "XmlSafety.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ostival::presets
{
namespace
{
    bool hasNoLaterProcessingInstruction (const char* p, const char* end)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;

        const char open[] = "<?";
        const char close[] = "?>";
        // A declaration at the start is skipped up to its "?>". If it has no closing "?>", the
        // text fails.
        if (end - p >= 2 && std::equal (open, open + 2, p))
        {
            p = std::search (p + 2, end, close, close + 2);
            if (p == end)
                return false;
            p += 2;
        }

        return std::search (p, end, open, open + 2) == end;
    }

    bool hasOnlyWholeReferences (const char* p, const char* end)
    {
        for (p = std::find (p, end, '&'); p != end; p = std::find (p, end, '&'))
        {
            ++p;
            const auto* name = p;
            // For example, "&amp;" and "&#38;" pass, while "&;" and "& x" fail, and so does "&#x1"
            // at the very end with no ";".
            while (p < end && (std::isalnum ((unsigned char) *p) || *p == '#'))
                ++p;
            if (p == name || p == end || *p != ';')
                return false;
        }
        return true;
    }
}

bool isSafeForJuceXml (const char* text, size_t size)
{
    const char* const end = text + size;
    const char* p = text;
    if (size >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
        p += 3;

    return hasNoLaterProcessingInstruction (p, end) && hasOnlyWholeReferences (p, end);
}
}
