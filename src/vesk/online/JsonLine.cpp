/*
 * Serializes a parsed juce::var into one fixed line of JSON by walking it recursively, so the same
 * document always gives the same bytes for signing and verifying. Numbers go through writeDouble,
 * which picks scientific, whole or fixed form by magnitude and trims the digits with
 * shortenNumber. Strings go through writeString. Any value JSON cannot hold makes the whole result
 * empty.
 */
#include "JsonLine.h"

#include <cmath>

namespace vesk::online
{
namespace
{
    // "1.250000e+06" -> "1.25e6": trailing zeros of the fraction go (one digit stays), and so do the
    // exponent's plus sign and leading zeros, or the whole exponent when it is zero.
    juce::String shortenNumber (const juce::String& text)
    {
        // With no "e" (matched in either case), mantissa is the whole text and exponent is empty,
        // so fixed-form numbers only lose their trailing zeros.
        auto mantissa = text.upToFirstOccurrenceOf ("e", false, true);
        auto exponent = text.fromFirstOccurrenceOf ("e", false, true);

        if (mantissa.containsChar ('.'))
        {
            mantissa = mantissa.trimCharactersAtEnd ("0");

            if (mantissa.endsWithChar ('.'))
                mantissa << '0';
        }

        if (exponent.isEmpty())
            return mantissa;

        const auto negative = exponent.startsWithChar ('-');
        // The sign is noted first because signs and then zeros are stripped: "-05" becomes "5" and
        // is written back as "e-5", while "+00" becomes empty and the exponent is dropped.
        exponent = exponent.trimCharactersAtStart ("+-").trimCharactersAtStart ("0");

        if (exponent.isEmpty())
            return mantissa;

        return mantissa + "e" + (negative ? "-" : "") + exponent;
    }

    int decimalPlacesFor (double magnitude)
    {
        constexpr int maxPlaces = 15;

        // From 1 up, one place fewer per decade keeps whole digits plus places at sixteen below
        // 1e6: for example, 123.456 gets 13 places.
        if (magnitude < 1.0)
            return maxPlaces;

        if (magnitude < 10.0)    return 15;
        if (magnitude < 100.0)   return 14;
        if (magnitude < 1000.0)  return 13;
        if (magnitude < 1.0e4)   return 12;
        if (magnitude < 1.0e5)   return 11;
        return 10;
    }

    juce::String writeDouble (double d)
    {
        if (! std::isfinite (d))
            return "null";

        const auto magnitude = std::abs (d);

        // Very large and very small values take scientific form with 15 places before trimming;
        // zero lands here too, since its magnitude is 0.
        if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
            return shortenNumber (juce::String (d, 15, true));

        // The magnitude is below 1e6 here, so the cast to int holds the whole value; whole numbers
        // such as 42.0 are written "42.0".
        if ((double) (int) d == d)
            return juce::String (d, 1);

        // Example: 123.5 with 13 places gives "123.5000000000000", which is trimmed to "123.5".
        return shortenNumber (juce::String (d, decimalPlacesFor (magnitude)));
    }

    void writeString (juce::String& out, const juce::String& text)
    {
        out << '"';

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            switch (c)
            {
                case '"':  out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\b': out << "\\b"; break;
                case '\f': out << "\\f"; break;
                case '\t': out << "\\t"; break;
                case '\n': out << "\\n"; break;
                case '\r': out << "\\r"; break;
                default:
                    if (c < 32)
                        out << "\\u00" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
                    else
                        out << juce::String::charToString (c);
                    break;
            }
        }

        out << '"';
    }

    bool write (juce::String& out, const juce::var& v, const juce::String& leaveOut)
    {
        if (v.isString())
        {
            writeString (out, v.toString());
        }
        else if (v.isVoid())
        {
            out << "null";
        }
        else if (v.isBool())
        {
            out << ((bool) v ? "true" : "false");
        }
        else if (v.isInt() || v.isInt64())
        {
            out << juce::String ((juce::int64) v);
        }
        else if (v.isDouble())
        {
            out << writeDouble ((double) v);
        }
        else if (const auto* array = v.getArray())
        {
            out << '[';

            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << ", ";

                // Nested values pass an empty leaveOut, so only top-level members are ever
                // skipped, and a failure deep inside stops the whole write.
                if (! write (out, array->getReference (i), {}))
                    return false;
            }

            out << ']';
        }
        else if (auto* object = v.getDynamicObject())
        {
            out << '{';
            bool first = true;

            for (const auto& member : object->getProperties())
            {
                // An empty leaveOut skips nothing.
                if (leaveOut.isNotEmpty() && member.name.toString() == leaveOut)
                    continue;

                if (! first)
                    out << ", ";

                first = false;
                writeString (out, member.name.toString());
                out << ": ";

                if (! write (out, member.value, {}))
                    return false;
            }

            out << '}';
        }
        else
        {
            return false;  // undefined, methods, binary data: nothing a parsed document holds
        }

        return true;
    }
}

juce::String jsonLine (const juce::var& value, const juce::String& leaveOut)
{
    juce::String out;
    out.preallocateBytes (256);
    // A failed write discards the partial text rather than returning half a document.
    return write (out, value, leaveOut) ? out : juce::String();
}
}
