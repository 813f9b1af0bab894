#pragma once

#include <cstddef>

namespace vesk::text
{
    /** True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF)
        and hold no NUL, which a juce::String would cut the text at. */
    bool isStrictUtf8 (const void* data, size_t size);
}
