/*
 * Checks bytes against strict UTF-8 in one pass: an ASCII byte steps by one, while a lead byte
 * sets how many continuation bytes follow and narrows the range allowed for the second byte, which
 * shuts out overlong forms, surrogates and code points past U+10FFFF.
 */
#include "Utf8.h"

namespace vesk::text
{
bool isStrictUtf8 (const void* data, size_t size)
{
    const auto* b = static_cast<const unsigned char*> (data);
    size_t i = 0;

    auto continuation = [&] (size_t at) { return at < size && (b[at] & 0xc0) == 0x80; };

    while (i < size)
    {
        const auto c = b[i];

        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        unsigned lowestSecond = 0x80, highestSecond = 0xbf;

        // Example: E0 80 80 fails because its second byte is below A0, and ED A0 80 (a surrogate)
        // fails because A0 is above 9F; C0, C1 and F5 to FF reach the final else.
        if (c >= 0xc2 && c <= 0xdf)      extra = 1;
        else if (c == 0xe0)              { extra = 2; lowestSecond = 0xa0; }
        else if (c == 0xed)              { extra = 2; highestSecond = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef) extra = 2;
        else if (c == 0xf0)              { extra = 3; lowestSecond = 0x90; }
        else if (c == 0xf4)              { extra = 3; highestSecond = 0x8f; }
        else if (c >= 0xf1 && c <= 0xf3) extra = 3;
        else                             return false;

        // The second byte is checked against the narrowed range here, so the loop below starts at
        // the third byte.
        if (i + 1 >= size || b[i + 1] < lowestSecond || b[i + 1] > highestSecond)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if (! continuation (i + k))
                return false;

        i += extra + 1;
    }

    return true;
}
}
