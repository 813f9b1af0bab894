#include "XmlText.h"

#include "XmlSafety.h"

#include <limits>

namespace vesk::text
{
namespace
{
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

    // Strict UTF-8 among them: a NUL byte would cut the text short and let a damaged document look whole,
    // and JUCE's own check lets overlong forms through, which decode to other characters than the bytes show.
    if (const auto* hazard = juceXmlHazard (text, size))
        return refused (hazard);

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return refused ("not well-formed XML (" + (document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                                                            : juce::String ("no root element")) + ")");
    return { std::move (root), {} };
}
}
