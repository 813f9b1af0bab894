#include "Capitals.h"

#include <locale.h>
#include <wctype.h>

namespace vesk::text
{
namespace
{
    // A locale object of its own, used through the *_l functions only: the process's locale, which the host
    // may have set to anything, is neither read nor changed.
    class Utf8Locale
    {
    public:
        Utf8Locale() : handle (::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr)) {}
        ~Utf8Locale()
        {
            if (handle != (locale_t) nullptr)
                ::freelocale (handle);
        }

        locale_t get() const noexcept { return handle; }

    private:
        locale_t handle;

        JUCE_DECLARE_NON_COPYABLE (Utf8Locale)
    };

    juce::juce_wchar capitalOf (juce::juce_wchar c, locale_t utf8)
    {
        if (utf8 == (locale_t) nullptr)
            return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
        return (juce::juce_wchar) ::towupper_l ((wint_t) c, utf8);
    }
}

juce::String capitals (const juce::String& text)
{
    static const Utf8Locale utf8;
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == 0xdf)   // sharp s
            result << "SS";
        else
            result << capitalOf (c, utf8.get());
    }
    return result;
}
}
