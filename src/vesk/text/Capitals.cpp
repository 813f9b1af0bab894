/*
 * Upper-cases text one character at a time for display, through a locale object of its own, so the
 * process's locale is never consulted. Each character first looks for a capital of several
 * characters in writtenOut, which is taken only when drawsLetter accepts every part of it.
 * Otherwise towupper_l gives a single capital, which is kept only if it differs from the letter
 * and drawsLetter accepts it. In every other case the character stays as typed, and without the
 * locale only a to z change besides the written-out capitals.
 */
#include "Capitals.h"

#include <algorithm>
#include <array>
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
        // newlocale gives a null handle when the system has no C.UTF-8, and every user of get()
        // checks for that instead of failing.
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

    /** A letter whose capital is more than one character; unused places are 0. */
    struct WrittenOut
    {
        juce::juce_wchar letter;
        std::array<juce::juce_wchar, 3> capital;
    };

    // Unicode's SpecialCasing, the capitals that hold whatever the language, by letter; the C library's tables
    // map one character to one. Left out are those that put a combining accent on a letter (ǰ, ΐ, ᾶ): the
    // interface sets each character on its own, so the accent would stand beside the letter; they stay as typed.
    constexpr WrittenOut writtenOut[] = {
        { 0xdf, { 0x53, 0x53 } }, { 0x149, { 0x2bc, 0x4e } }, { 0x587, { 0x535, 0x552 } }, { 0x1e9a, { 0x41, 0x2be } },
        { 0x1f80, { 0x1f08, 0x399 } }, { 0x1f81, { 0x1f09, 0x399 } }, { 0x1f82, { 0x1f0a, 0x399 } },
        { 0x1f83, { 0x1f0b, 0x399 } }, { 0x1f84, { 0x1f0c, 0x399 } }, { 0x1f85, { 0x1f0d, 0x399 } },
        { 0x1f86, { 0x1f0e, 0x399 } }, { 0x1f87, { 0x1f0f, 0x399 } }, { 0x1f88, { 0x1f08, 0x399 } },
        { 0x1f89, { 0x1f09, 0x399 } }, { 0x1f8a, { 0x1f0a, 0x399 } }, { 0x1f8b, { 0x1f0b, 0x399 } },
        { 0x1f8c, { 0x1f0c, 0x399 } }, { 0x1f8d, { 0x1f0d, 0x399 } }, { 0x1f8e, { 0x1f0e, 0x399 } },
        { 0x1f8f, { 0x1f0f, 0x399 } }, { 0x1f90, { 0x1f28, 0x399 } }, { 0x1f91, { 0x1f29, 0x399 } },
        { 0x1f92, { 0x1f2a, 0x399 } }, { 0x1f93, { 0x1f2b, 0x399 } }, { 0x1f94, { 0x1f2c, 0x399 } },
        { 0x1f95, { 0x1f2d, 0x399 } }, { 0x1f96, { 0x1f2e, 0x399 } }, { 0x1f97, { 0x1f2f, 0x399 } },
        { 0x1f98, { 0x1f28, 0x399 } }, { 0x1f99, { 0x1f29, 0x399 } }, { 0x1f9a, { 0x1f2a, 0x399 } },
        { 0x1f9b, { 0x1f2b, 0x399 } }, { 0x1f9c, { 0x1f2c, 0x399 } }, { 0x1f9d, { 0x1f2d, 0x399 } },
        { 0x1f9e, { 0x1f2e, 0x399 } }, { 0x1f9f, { 0x1f2f, 0x399 } }, { 0x1fa0, { 0x1f68, 0x399 } },
        { 0x1fa1, { 0x1f69, 0x399 } }, { 0x1fa2, { 0x1f6a, 0x399 } }, { 0x1fa3, { 0x1f6b, 0x399 } },
        { 0x1fa4, { 0x1f6c, 0x399 } }, { 0x1fa5, { 0x1f6d, 0x399 } }, { 0x1fa6, { 0x1f6e, 0x399 } },
        { 0x1fa7, { 0x1f6f, 0x399 } }, { 0x1fa8, { 0x1f68, 0x399 } }, { 0x1fa9, { 0x1f69, 0x399 } },
        { 0x1faa, { 0x1f6a, 0x399 } }, { 0x1fab, { 0x1f6b, 0x399 } }, { 0x1fac, { 0x1f6c, 0x399 } },
        { 0x1fad, { 0x1f6d, 0x399 } }, { 0x1fae, { 0x1f6e, 0x399 } }, { 0x1faf, { 0x1f6f, 0x399 } },
        { 0x1fb2, { 0x1fba, 0x399 } }, { 0x1fb3, { 0x391, 0x399 } }, { 0x1fb4, { 0x386, 0x399 } },
        { 0x1fbc, { 0x391, 0x399 } }, { 0x1fc2, { 0x1fca, 0x399 } }, { 0x1fc3, { 0x397, 0x399 } },
        { 0x1fc4, { 0x389, 0x399 } }, { 0x1fcc, { 0x397, 0x399 } }, { 0x1ff2, { 0x1ffa, 0x399 } },
        { 0x1ff3, { 0x3a9, 0x399 } }, { 0x1ff4, { 0x38f, 0x399 } }, { 0x1ffc, { 0x3a9, 0x399 } },
        { 0xfb00, { 0x46, 0x46 } }, { 0xfb01, { 0x46, 0x49 } }, { 0xfb02, { 0x46, 0x4c } },
        { 0xfb03, { 0x46, 0x46, 0x49 } }, { 0xfb04, { 0x46, 0x46, 0x4c } }, { 0xfb05, { 0x53, 0x54 } },
        { 0xfb06, { 0x53, 0x54 } }, { 0xfb13, { 0x544, 0x546 } }, { 0xfb14, { 0x544, 0x535 } },
        { 0xfb15, { 0x544, 0x53b } }, { 0xfb16, { 0x54e, 0x546 } }, { 0xfb17, { 0x544, 0x53d } },
    };

    // Binary search over writtenOut, which must stay sorted by letter in ascending order or
    // lower_bound will miss entries. Anything below the first entry, which covers all of ASCII,
    // returns at once without searching.
    const WrittenOut* writtenOutCapital (juce::juce_wchar c)
    {
        if (c < writtenOut[0].letter)
            return nullptr;
        const auto found = std::lower_bound (std::begin (writtenOut), std::end (writtenOut), c,
                                             [] (const WrittenOut& w, juce::juce_wchar letter) { return w.letter < letter; });
        return found != std::end (writtenOut) && found->letter == c ? found : nullptr;
    }

    juce::juce_wchar capitalOf (juce::juce_wchar c, locale_t utf8)
    {
        // With no locale, only ASCII letters change, by offset: 'q' becomes 'Q' and every other
        // character stays.
        if (utf8 == (locale_t) nullptr)
            return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
        // A character with no mapping comes back unchanged, which appendCapital reads as nothing
        // to capitalise.
        return (juce::juce_wchar) ::towupper_l ((wint_t) c, utf8);
    }

    void appendCapital (juce::String& result, juce::juce_wchar c, locale_t utf8, const DrawsLetter& drawsLetter)
    {
        if (const auto* w = writtenOutCapital (c))
        {
            // The 0 padding counts as drawn, so a two-part capital is judged on its two real parts
            // only.
            const auto drawn = [&drawsLetter] (juce::juce_wchar part) { return part == 0 || drawsLetter (part); };
            if (std::all_of (w->capital.begin(), w->capital.end(), drawn))
            {
                for (const auto part : w->capital)
                    if (part != 0)
                        result << part;
                return;
            }
        }
        // Also reached when a written-out capital has a part the font refuses. Then the single
        // capital is used if it differs and is drawn, else the letter as typed.
        const auto capital = capitalOf (c, utf8);
        result << (capital != c && drawsLetter (capital) ? capital : c);
    }
}

juce::String capitals (const juce::String& text, const DrawsLetter& drawsLetter)
{
    // Built once, on the first call, as a function-local static, and kept for the rest of the
    // process.
    static const Utf8Locale utf8;
    juce::String result;
    // Slack for written-out capitals that lengthen the text. It is a reservation only, and the
    // String still grows past it.
    result.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        appendCapital (result, p.getAndAdvance(), utf8.get(), drawsLetter);
    return result;
}

juce::String capitals (const juce::String& text)
{
    // Every character counts as drawn, so every capital that is found is used.
    return capitals (text, [] (juce::juce_wchar) { return true; });
}
}
