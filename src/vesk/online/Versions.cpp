/*
 * Compares dotted version texts by splitting each on "." and turning every part into a sign and a
 * digit string with leading zeros stripped, so parts of any length compare without integer
 * overflow. A shorter digit string is the smaller magnitude, equal lengths compare as text, and a
 * negative part sorts below any non-negative one.
 */
#include "Versions.h"

namespace vesk::online
{
namespace
{
    // A leading integer kept as its sign and its digits without leading zeros, so that no length overflows.
    struct PartValue
    {
        bool negative = false;
        juce::String digits;  // empty for zero

        static PartValue of (const juce::String& part)
        {
            PartValue v;
            auto p = part.getCharPointer();
            p.incrementToEndOfWhitespace();

            if (*p == '-' || *p == '+')
                v.negative = (*p++ == '-');

            while (*p == '0')
                ++p;

            while (juce::CharacterFunctions::isDigit (*p))
                v.digits << juce::String::charToString (*p++);

            // "-0" or a bare "-" leaves no digits, so the part is zero rather than negative and
            // equals "0".
            if (v.digits.isEmpty())
                v.negative = false;

            return v;
        }
    };

    int compareMagnitude (const juce::String& a, const juce::String& b)
    {
        if (a.length() != b.length())
            return a.length() < b.length() ? -1 : 1;

        const auto c = a.compare (b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    int compareParts (const PartValue& a, const PartValue& b)
    {
        if (a.negative != b.negative)
            return a.negative ? -1 : 1;

        const auto m = compareMagnitude (a.digits, b.digits);
        return a.negative ? -m : m;
    }
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a.trim(), ".", {});
    const auto partsB = juce::StringArray::fromTokens (b.trim(), ".", {});

    // Indexing past the end of a StringArray gives an empty string, which reads as zero, so "1.0"
    // and "1.0.0" compare equal.
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        const auto c = compareParts (PartValue::of (partsA[i]), PartValue::of (partsB[i]));

        if (c != 0)
            return c;
    }

    return 0;
}
}
