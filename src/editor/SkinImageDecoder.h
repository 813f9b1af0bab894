#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Decodes the bytes of a skin image file (PNG or JPEG); anything else, or bytes that do not decode,
    gives a null image. Never throws or crashes on damaged bytes.
*/
juce::Image decodeSkinImage (const void* data, size_t size);
