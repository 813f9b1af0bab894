/*
 * Builds frosted backdrops: a snapshot is shrunk to a quarter of each side by 2 x 2 averaging and
 * one resample, then box-blurred three times. Each blur pass runs a sliding sum along every row
 * and then every column. All pixel walks assume four bytes a pixel, so every entry point first
 * makes the image ARGB. Since JUCE's ARGB is premultiplied and every channel is averaged alike,
 * colour stays within alpha.
 */
#include "Blur.h"

namespace vesk
{
namespace
{
// Nine values (2 x 4 + 1) divided by 9: a plain mean.
constexpr int frostRadius = 4;
constexpr int frostDivisor = 9;
constexpr int frostPasses = 3;

/** Makes image a four-byte ARGB image; false for a null image. */
bool makeArgb (juce::Image& image)
{
    if (! image.isValid())
        return false;
    // An opaque component's snapshot is RGB: three bytes a pixel, which a four-byte walk would overrun.
    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);
    return true;
}

// Results go to scratch and are copied back only at the end: writing in place would change the
// values that the sliding sum later subtracts.
void blurLine (juce::Image::BitmapData& data, int index, BlurLine direction, int radius, int divisor, std::vector<int>& scratch)
{
    const auto rows = direction == BlurLine::row;
    const auto n = rows ? data.width : data.height;
    if (n <= 0 || index < 0 || index >= (rows ? data.height : data.width) || divisor <= 0)
        return;

    radius = juce::jmax (0, radius);
    const auto step = rows ? data.pixelStride : data.lineStride;
    auto* line = rows ? data.getLinePointer (index) : data.data + (size_t) index * (size_t) data.pixelStride;
    if (scratch.size() < (size_t) n * 4)
        scratch.resize ((size_t) n * 4);

    // Clamping the index repeats the edge pixel for positions outside the line.
    const auto at = [&] (int i, int c) { return (int) line[(ptrdiff_t) juce::jlimit (0, n - 1, i) * step + c]; };

    for (int c = 0; c < 4; ++c)
    {
        int sum = 0;
        for (int j = -radius; j <= radius; ++j)
            sum += at (j, c);

        for (int i = 0; i < n; ++i)
        {
            // Each step adds the value entering the window and drops the one leaving it. Example,
            // radius 1 and divisor 3 over 0, 3, 6: i = 0 sums 0 + 0 + 3 and stores 1; i = 1 sums 0
            // + 3 + 6 and stores 3.
            scratch[(size_t) (4 * i + c)] = sum / divisor;
            sum += at (i + radius + 1, c) - at (i - radius, c);
        }
    }

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            line[(ptrdiff_t) i * step + c] = (juce::uint8) (scratch[(size_t) (4 * i + c)] & 0xff);
}

juce::Image halved (const juce::Image& source)
{
    // Sides are halved rounding down, so 5 x 3 becomes 2 x 1 and an odd last row or column is
    // dropped. The source must already be ARGB.
    juce::Image result (juce::Image::ARGB, source.getWidth() / 2, source.getHeight() / 2, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < out.height; ++y)
    {
        const auto* top = in.getLinePointer (2 * y);
        const auto* bottom = in.getLinePointer (2 * y + 1);
        auto* dest = out.getLinePointer (y);
        for (int x = 0; x < out.width; ++x)
        {
            const auto a = (ptrdiff_t) (2 * x) * in.pixelStride, b = a + in.pixelStride;
            for (int c = 0; c < 4; ++c)
                dest[(ptrdiff_t) x * out.pixelStride + c] = (juce::uint8) ((top[a + c] + top[b + c] + bottom[a + c] + bottom[b + c] + 2) / 4);
        }
    }
    return result;
}
}

void boxBlur (juce::Image& image, int index, BlurLine direction, int radius, int divisor, std::vector<int>& scratch)
{
    if (! makeArgb (image))
        return;
    // The bitmap data is taken only after makeArgb, which may have replaced image.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    blurLine (data, index, direction, radius, divisor, scratch);
}

void blurImage (juce::Image& image)
{
    if (! makeArgb (image))
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Sized for the longer side, so blurLine never grows it.
    std::vector<int> scratch ((size_t) juce::jmax (data.width, data.height) * 4, 0);
    for (int y = 0; y < data.height; ++y)
        blurLine (data, y, BlurLine::row, frostRadius, frostDivisor, scratch);
    for (int x = 0; x < data.width; ++x)
        blurLine (data, x, BlurLine::column, frostRadius, frostDivisor, scratch);
}

juce::Image shrinkImage (const juce::Image& image, int targetWidth, int targetHeight)
{
    if (! image.isValid())
        return {};

    targetWidth = juce::jmax (1, targetWidth);
    targetHeight = juce::jmax (1, targetHeight);

    auto current = juce::SoftwareImageType().convert (image).convertedToFormat (juce::Image::ARGB);
    // Example: 1000 x 600 towards 300 x 150 halves once to 500 x 300, then stops because 500 is
    // less than 600 and resamples.
    while (current.getWidth() >= 2 * targetWidth && current.getHeight() >= 2 * targetHeight)
        current = halved (current);

    if (current.getWidth() == targetWidth && current.getHeight() == targetHeight)
        // Never hand back the caller's own pixels: the result is blurred in place.
        return current.getPixelData() == image.getPixelData() ? current.createCopy() : current;

    juce::Image result (juce::Image::ARGB, targetWidth, targetHeight, true, juce::SoftwareImageType());
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (current, result.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    return result;
}

juce::Image blurSnapshot (const juce::Image& snapshot)
{
    if (! snapshot.isValid())
        return {};

    auto image = shrinkImage (snapshot, juce::jmax (1, snapshot.getWidth() / 4), juce::jmax (1, snapshot.getHeight() / 4));
    // Three box passes in a row approach a Gaussian blur.
    for (int pass = 0; pass < frostPasses; ++pass)
        blurImage (image);
    return image;
}
}
