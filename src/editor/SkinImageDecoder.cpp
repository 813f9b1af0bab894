#include "SkinImageDecoder.h"

#include <png.h>

#include <cstring>

namespace
{
// Larger than any filmstrip (128 frames of a knob at double resolution), small enough to allocate.
constexpr png_uint_32 maximumSide = 32768;
constexpr juce::uint64 maximumPixels = 64u * 1024u * 1024u;

bool isPng (const void* data, size_t size) { return size >= 8 && png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) == 0; }

// JUCE 7.0.5's PNG reader jumps into a dead stack frame on a libpng error; libpng's own simplified
// reader recovers from damaged files by itself.
juce::Image decodePng (const void* data, size_t size)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    if (png.width == 0 || png.height == 0 || png.width > maximumSide || png.height > maximumSide
        || (juce::uint64) png.width * png.height > maximumPixels)
    {
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_BGRA; // byte order of JUCE's ARGB pixels on a little-endian machine
    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }
    return image;
}
}

juce::Image decodeSkinImage (const void* data, size_t size)
{
    if (data == nullptr || size < 5)
        return {};
    if (isPng (data, size))
        return decodePng (data, size);

    juce::MemoryInputStream in (data, size, false);
    juce::JPEGImageFormat jpeg;
    if (! jpeg.canUnderstand (in))
        return {};
    in.setPosition (0);
    return jpeg.decodeImage (in);
}
