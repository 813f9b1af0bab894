/*
 * Tests the blur helpers. boxBlur averages one row or column of an image in place over a window of
 * radius pixels on each side, dividing the sum by the given divisor. blurImage, blurSnapshot and
 * shrinkImage are checked alongside it. rowOf and channelOf build and read one-row images, so that
 * each channel can be compared with a table of integers. The cases cover truncating division, edge
 * pixels, RGB images turned into ARGB, null images, and the sizes snapshots shrink to.
 */
#include "vesk/ui/Blur.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;

namespace
{
/** A one-row ARGB image whose pixels carry the given byte in all four channels. */
juce::Image rowOf (const std::vector<int>& values)
{
    // Cleared and software-backed, so that BitmapData gives direct byte access; pixelStride steps
    // from one pixel to the next and c picks the byte within a pixel.
    juce::Image image (juce::Image::ARGB, (int) values.size(), 1, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (size_t i = 0; i < values.size(); ++i)
        for (int c = 0; c < 4; ++c)
            data.getLinePointer (0)[(int) i * data.pixelStride + c] = (juce::uint8) values[i];
    return image;
}

std::vector<int> channelOf (const juce::Image& image, int channel)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<int> out;
    for (int x = 0; x < data.width; ++x)
        out.push_back (data.getLinePointer (0)[x * data.pixelStride + channel]);
    return out;
}

// Opaque, so its snapshot has three bytes a pixel. The left half is painted orange and the rest
// another colour, which gives one sharp vertical edge to blur across.
struct OpaqueFace : juce::Component
{
    OpaqueFace() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff305070));
        g.setColour (juce::Colours::orange);
        g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
    }
};
}

TEST (Blur, LinesTable)
{
    // Worked row {0, 255} with radius 4 and divisor 9: the expected values count pixels past
    // either end as copies of the end pixel. The first pixel sums 5 x 0 + 4 x 255 = 1020 and 1020
    // / 9 = 113; the second sums 4 x 0 + 5 x 255 = 1275 and 1275 / 9 = 141. Radius 0 still divides
    // by 9, and the last row shows that sums are taken from the original values, not the ones
    // already written.
    const struct { std::vector<int> in; int radius, divisor; std::vector<int> expected; const char* what; } table[] = {
        { { 90, 90, 90, 90, 90, 90 }, 4, 9, { 90, 90, 90, 90, 90, 90 }, "uniform" },
        { { 77 }, 4, 9, { 77 }, "a single pixel fills its window" },
        { { 0, 255 }, 4, 9, { 113, 141 }, "1020 / 9 and 1275 / 9, truncated" },
        { { 17 }, 0, 9, { 1 }, "17 / 9 truncates to 1" },
        { { 0, 0, 0, 9, 0, 0, 0 }, 1, 3, { 0, 0, 3, 3, 3, 0, 0 }, "reads see the line as it was" },
    };
    for (const auto& row : table)
    {
        auto image = rowOf (row.in);
        std::vector<int> scratch;
        // Row 0 of each one-row image is blurred, with the scratch buffer supplied by the caller.
        boxBlur (image, 0, BlurLine::row, row.radius, row.divisor, scratch);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (channelOf (image, c), row.expected) << row.what << ", channel " << c;
    }
}

// A uniform colour must survive three passes unchanged at every pixel, including a 1x1 image and
// images only one or two pixels wide.
TEST (Blur, UniformImagesAndTinyImagesPassThrough)
{
    for (const auto size : { juce::Point<int> (1, 1), juce::Point<int> (13, 7), juce::Point<int> (2, 40) })
    {
        juce::Image image (juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colour (0xc0406080));
        const auto before = image.getPixelAt (0, 0);
        for (int pass = 0; pass < 3; ++pass)
            blurImage (image);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                ASSERT_EQ (image.getPixelAt (x, y), before) << size.x << "x" << size.y << " at " << x << "," << y;
    }
}

// A 1x2 column with only the bottom pixel white gives the same 113 and 141 as the row case, so
// rows and columns share one computation.
TEST (Blur, ColumnsAreTheSameComputation)
{
    juce::Image image (juce::Image::ARGB, 1, 2, true, juce::SoftwareImageType());
    image.setPixelAt (0, 1, juce::Colour (0xffffffff));
    std::vector<int> scratch;
    boxBlur (image, 0, BlurLine::column, 4, 9, scratch);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 113);
    EXPECT_EQ (image.getPixelAt (0, 1).getAlpha(), 141);

    boxBlur (image, 5, BlurLine::column, 4, 9, scratch);   // outside: nothing happens
    boxBlur (image, 0, BlurLine::row, 4, 0, scratch);      // no divisor: nothing happens
    EXPECT_EQ (image.getPixelAt (0, 1).getAlpha(), 141);
}

// Both boxBlur and blurImage leave a three-byte image as ARGB while a uniform colour keeps its
// value, down to the last pixel; a null image stays null through both.
TEST (Blur, ThreeByteImagesBecomeArgbFirst)
{
    juce::Image rgb (juce::Image::RGB, 37, 5, false, juce::SoftwareImageType());
    rgb.clear (rgb.getBounds(), juce::Colour (0xff204060));
    auto lined = rgb;
    std::vector<int> scratch;
    boxBlur (lined, 4, BlurLine::row, 4, 9, scratch);
    EXPECT_EQ (lined.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (lined.getPixelAt (36, 4).getARGB(), 0xff204060u);

    blurImage (rgb);
    EXPECT_EQ (rgb.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (rgb.getPixelAt (36, 4).getARGB(), 0xff204060u);

    juce::Image null;
    blurImage (null);
    boxBlur (null, 0, BlurLine::row, 4, 9, scratch);
    EXPECT_FALSE (null.isValid());
}

// The 1100x670 snapshot shrinks to a quarter, 275x167, with 670 / 4 = 167.5 rounded down. The
// table shows the same rounding down with a floor of 1: 3x3 gives 1x1, 9x2 gives 2x1 and 401x13
// gives 100x3. Pixels far from the middle keep their colour, while x = 137, the middle of 275,
// mixes both halves.
TEST (Blur, SnapshotSizes)
{
    OpaqueFace face;
    face.setSize (1100, 670);
    const auto snapshot = face.createComponentSnapshot (face.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getFormat(), juce::Image::RGB) << "an opaque component snapshots as three bytes a pixel";

    const auto frosted = blurSnapshot (snapshot);
    EXPECT_EQ (frosted.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (frosted.getWidth(), 275);
    EXPECT_EQ (frosted.getHeight(), 167);
    EXPECT_EQ (frosted.getPixelAt (20, 80).getARGB(), juce::Colours::orange.getARGB()) << "far from the edge: unchanged";
    EXPECT_EQ (frosted.getPixelAt (260, 80).getARGB(), 0xff305070u);
    const auto edge = frosted.getPixelAt (137, 80);
    EXPECT_NE (edge.getARGB(), juce::Colours::orange.getARGB()) << "the halves blend at the middle";
    EXPECT_NE (edge.getARGB(), 0xff305070u);

    const struct { int w, h, expectedW, expectedH; } sizes[] = { { 3, 3, 1, 1 }, { 1, 1, 1, 1 }, { 9, 2, 2, 1 }, { 401, 13, 100, 3 } };
    for (const auto& s : sizes)
    {
        juce::Image image (juce::Image::ARGB, s.w, s.h, true, juce::SoftwareImageType());
        const auto out = blurSnapshot (image);
        EXPECT_EQ (out.getWidth(), s.expectedW) << s.w << "x" << s.h;
        EXPECT_EQ (out.getHeight(), s.expectedH) << s.w << "x" << s.h;
    }
    EXPECT_FALSE (blurSnapshot ({}).isValid());
}

// Two opaque and two clear pixels sum to 510 in alpha. The expected (255 + 255 + 2) / 4 = 128
// shows the rounding, since 510 / 4 truncated would be 127. Blurring a same-size result must leave
// the source's pixels untouched.
TEST (Blur, ShrinkAveragesRoundedAndLeavesTheSourceAlone)
{
    juce::Image image (juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType());
    image.setPixelAt (0, 0, juce::Colour (0xff000001));
    image.setPixelAt (1, 1, juce::Colour (0xff000002));
    const auto out = shrinkImage (image, 1, 1);
    EXPECT_EQ (out.getPixelAt (0, 0).getAlpha(), (255 + 255 + 2) / 4);

    auto same = shrinkImage (image, 2, 2);
    blurImage (same);
    EXPECT_EQ (image.getPixelAt (0, 1).getAlpha(), 0) << "the result is a copy, never the caller's pixels";
}
