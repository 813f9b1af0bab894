#include "XmlText.h"

#include "Utf8.h"
#include "XmlSafety.h"

#include <cstring>
#include <limits>

namespace vesk::text
{
namespace
{
    // XmlDocument hands back whatever it parsed of a text that stops half way through the root's
    // start tag, or holds a stray character there. The root's start tag is checked by hand.
    struct TextScan
    {
        juce::String::CharPointerType p;

        void skipSpace() { p = p.findEndOfWhitespace(); }
        bool startsWith (const char* text) const { return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (text), (int) std::strlen (text)) == 0; }

        bool skipPast (const char* end)
        {
            const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (end));
            if (found.isEmpty())
                return false;
            p = found + (int) std::strlen (end);
            return true;
        }

        bool skipName()
        {
            const auto start = p;
            while (! p.isEmpty() && (p.isLetterOrDigit() || juce::String ("_-:.").containsChar (*p)))
                ++p;
            return p != start;
        }

        bool skipQuoted()
        {
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            while (! p.isEmpty() && *p != quote)
                ++p;
            if (p.isEmpty())
                return false;
            ++p;
            return true;
        }
    };

    bool hasCompleteRootStartTag (const juce::String& text)
    {
        TextScan scan { text.getCharPointer() };

        for (;;)
        {
            scan.skipSpace();
            if (scan.startsWith ("<?"))
            {
                if (! scan.skipPast ("?>"))
                    return false;
            }
            else if (scan.startsWith ("<!--"))
            {
                if (! scan.skipPast ("-->"))
                    return false;
            }
            else if (scan.startsWith ("<!"))
            {
                if (! scan.skipPast (">"))
                    return false;
            }
            else
            {
                break;
            }
        }

        if (*scan.p != '<')
            return false;
        ++scan.p;
        if (! scan.skipName())
            return false;

        for (;;)
        {
            const auto before = scan.p;
            scan.skipSpace();
            if (scan.startsWith ("/>") || *scan.p == '>')
                return true;
            if (scan.p == before || ! scan.skipName())
                return false;
            scan.skipSpace();
            if (*scan.p != '=')
                return false;
            ++scan.p;
            scan.skipSpace();
            if (! scan.skipQuoted())
                return false;
        }
    }

    XmlReading refused (const juce::String& problem)
    {
        return { nullptr, problem };
    }
}

XmlReading readXml (const void* data, size_t size)
{
    auto* text = static_cast<const char*> (data);
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (size == 0)
        return refused ("empty");
    if (size > (size_t) std::numeric_limits<int>::max())
        return refused ("too large");

    // A NUL byte would cut the text short and let a damaged document look whole; JUCE's own check lets
    // overlong forms through, which decode to other characters than the bytes show.
    if (! isStrictUtf8 (text, size))
        return refused ("not UTF-8 text");

    if (const auto* hazard = juceXmlHazard (text, size))
        return refused (hazard);

    const auto decoded = juce::String::fromUTF8 (text, (int) size);
    if (! hasCompleteRootStartTag (decoded))
        return refused ("no complete root element");

    juce::XmlDocument document (decoded);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return refused ("not well-formed XML (" + (document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                                                            : juce::String ("no root element")) + ")");
    return { std::move (root), {} };
}
}
