/*
 * Tests the embedded skin resources, the JSON skin layout, and the skin image cache and decoder.
 * Lookups by file name and by resource name, font enumeration order, and how layout text comes
 * from a resource or the built-in copy are checked first. A parameterised suite then runs the same
 * layout checks against both copies, before two tests pin the values in which the copies differ.
 * Image tests count calls into stub loaders to show that decoded and failed results stay cached
 * until the cache is cleared, then feed damaged PNG and JPEG bytes to the decoder and expect null
 * images.
 */
#include "editor/EmbeddedResources.h"
#include "editor/SkinImageDecoder.h"
#include "editor/SkinImages.h"
#include "editor/SkinLayout.h"

#include <gtest/gtest.h>

namespace
{
// Expected part names in document order: seven per band for bands 0 to 3 (28 names), then 30
// shared controls, 58 in all, which the order test compares index by index.
const juce::StringArray& partNames()
{
    // Built once, on the first call, by the immediately invoked lambda; later calls return the
    // same array.
    static const juce::StringArray names = []
    {
        juce::StringArray n;
        for (int band = 0; band < 4; ++band)
            for (const char* part : { "in", "type0", "type1", "solo", "gain", "bw", "freq" })
                n.add ("b" + juce::String (band) + "_" + part);
        n.addArray ({ "hpf", "lpf", "drive", "level", "iron0", "iron1", "iron2", "chan0", "chan1", "chan2", "chan3",
                      "chan4", "listen0", "listen1", "eqin", "autogain", "delta", "match", "step0", "step1", "step2",
                      "phase0", "phase1", "learn0", "learn1", "learn2", "truegain", "mix", "matchamt", "gainstep" });
        return n;
    }();
    return names;
}

// Parses the built-in text again on each call, so each test gets its own var rather than the
// single instance skinLayout() keeps.
juce::var builtInLayout() { return juce::JSON::parse (juce::String::fromUTF8 (builtInSkinLayout())); }

// Compares edges rather than position and size, matching the layout's four-number arrays of left,
// top, right and bottom.
void expectRect (const juce::var& value, float left, float top, float right, float bottom)
{
    const auto r = jsonRect (value);
    EXPECT_FLOAT_EQ (r.getX(), left);
    EXPECT_FLOAT_EQ (r.getY(), top);
    EXPECT_FLOAT_EQ (r.getRight(), right);
    EXPECT_FLOAT_EQ (r.getBottom(), bottom);
}

// Both copies share everything but the knobs' and lamps' own sizes.
class BothLayouts : public ::testing::TestWithParam<bool>
{
protected:
    // True selects a freshly parsed built-in copy, false the process-wide layout from
    // skinLayout().
    juce::var layout() const { return GetParam() ? builtInLayout() : skinLayout(); }
};
}

TEST (SkinResources, LookupsByNameAndFileName)
{
    // Starts at -1 so a lookup that never wrote the size would fail the size check below.
    int size = -1;
    const auto* bytes = skinFile ("ui_layout.json", size);
    ASSERT_NE (bytes, nullptr);
    EXPECT_GT (size, 10000);
    // The file name and the resource name, with its dot written as an underscore, must lead to the
    // same bytes.
    EXPECT_EQ (skinResource ("ui_layout_json", size), bytes);

    // Lookups are exact: a changed case, a dropped extension, an empty name and a file that is not
    // embedded all miss. The size is set to 7 before each lookup to show that a miss writes 0.
    for (const char* missing : { "UI_LAYOUT.JSON", "ui_layout", "", "bg_1x.jpg" })
    {
        size = 7;
        EXPECT_EQ (skinFile (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0);
    }
    size = 7;
    EXPECT_EQ (skinResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (skinResource ("", size), nullptr);

    // Font resource names map to file names case-sensitively, and a null name gives null.
    EXPECT_STREQ (fontResourceFilename ("BarlowBold_ttf"), "Barlow-Bold.ttf");
    EXPECT_EQ (fontResourceFilename ("barlowbold_ttf"), nullptr);
    EXPECT_EQ (fontResourceFilename (nullptr), nullptr);
    EXPECT_NE (fontResource ("BarlowCondensedSemiBold_ttf", size), nullptr);
    EXPECT_GT (size, 10000);
    EXPECT_EQ (fontResource ("barlowcondensedsemibold_ttf", size), nullptr);
    EXPECT_EQ (size, 0);

    // Fonts are enumerated in this order, and each index's name must map back to its file name.
    const char* order[] = { "Barlow-Bold.ttf", "Barlow-Regular.ttf", "Barlow-SemiBold.ttf", "BarlowCondensed-Black.ttf",
                            "BarlowCondensed-Bold.ttf", "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf" };
    ASSERT_EQ (fontResourceCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ (fontResourceFilename (fontResourceName (i)), order[i]);
}

TEST (SkinLayout, TextComesFromTheResourceElseTheBuiltInCopy)
{
    // Null data falls back to the built-in text. A non-null pointer with size 0 gives an empty
    // string even though the bytes hold "{}", and only the first size bytes are read, so the
    // trailing "xyz" is dropped.
    EXPECT_EQ (skinLayoutText (nullptr, 0), juce::String::fromUTF8 (builtInSkinLayout()));
    EXPECT_TRUE (skinLayoutText ("{}", 0).isEmpty()) << "a resource of size 0 is an empty document";
    EXPECT_EQ (skinLayoutText ("{\"a\":1}xyz", 7), "{\"a\":1}");
    EXPECT_TRUE (skinLayout().isObject());
    // Equal addresses show that skinLayout returns a reference to one stored var.
    EXPECT_EQ (&skinLayout(), &skinLayout()) << "parsed once per process";
}

TEST_P (BothLayouts, PartsInDocumentOrderWithBandsMovedBy144)
{
    const auto document = layout();
    auto* parts = document["parts"].getDynamicObject();
    ASSERT_NE (parts, nullptr);
    const auto& properties = parts->getProperties();
    // 58 is 4 bands of 7 parts plus 30 shared parts, the same count partNames() builds.
    ASSERT_EQ (properties.size(), 58);
    for (int i = 0; i < properties.size(); ++i)
        EXPECT_EQ (properties.getName (i).toString(), partNames()[i]);

    // skinPartOf looks a part up under "parts"; a name the document lacks, such as a fifth band,
    // gives a void var.
    const auto freq = skinPartOf (layout(), "b2_freq");
    EXPECT_EQ (jsonPoint (freq["centre"]), juce::Point<float> (607.0f, 559.0f));
    EXPECT_TRUE (skinPartOf (layout(), "b4_freq").isVoid());
    EXPECT_TRUE (skinPartOf (layout(), "B0_gain").isVoid()) << "names are case-sensitive";
    EXPECT_TRUE (skinPartOf (layout(), "").isVoid());

    // Each band repeats band 0 shifted 144 px to the right per band, so band 2's parts sit 288 px
    // right of band 0's. Horizontal edges get a small tolerance after the float translation, while
    // top edges and radii must match exactly.
    for (int band = 1; band < 4; ++band)
        for (const char* name : { "in", "type0", "type1", "solo", "gain", "bw", "freq" })
        {
            const auto first = skinPartOf (layout(), juce::String ("b0_") + name);
            const auto moved = skinPartOf (layout(), "b" + juce::String (band) + "_" + name);
            const auto expected = jsonRect (first["box"]).translated (144.0f * (float) band, 0.0f);
            const auto box = jsonRect (moved["box"]);
            EXPECT_NEAR (box.getX(), expected.getX(), 1e-3f) << name;
            EXPECT_NEAR (box.getRight(), expected.getRight(), 1e-3f) << name;
            EXPECT_EQ (box.getY(), expected.getY()) << name;
            EXPECT_NEAR (jsonPoint (moved["centre"]).x, jsonPoint (first["centre"]).x + 144.0f * (float) band, 1e-3f);
            EXPECT_EQ ((float) moved["radius"], (float) first["radius"]);
        }

    // Frame counts and kinds are read straight from the part objects.
    EXPECT_EQ ((int) skinPartOf (layout(), "drive")["frames"], 128);
    EXPECT_EQ ((int) skinPartOf (layout(), "iron1")["frames"], 2);
    EXPECT_EQ (skinPartOf (layout(), "mix")["kind"].toString(), "screen");
    // One screen rectangle, one band section and one part box, each given by its edges.
    expectRect (layout()["screen"]["rect"], 102, 21, 998, 199);
    expectRect (layout()["sections"]["bands"][2], 540, 293, 674, 613);
    expectRect (skinPartOf (layout(), "matchamt")["box"], 694, 183, 790, 195);
}

// Bool() runs every BothLayouts test twice, once with each parameter value.
INSTANTIATE_TEST_SUITE_P (ResourceAndBuiltIn, BothLayouts, ::testing::Bool());

TEST (SkinLayout, ResourceCopyHasFullSizeKnobsWithShadows)
{
    // Values read through skinPart: knobs carry a shadowBox that encloses their box.
    const auto gain = skinPart ("b0_gain");
    // The var holds a double, so it is read as a double before narrowing for the float comparison.
    EXPECT_FLOAT_EQ ((float) (double) gain["radius"], 24.84f);
    expectRect (gain["box"], 286, 347, 351, 412);
    expectRect (gain["shadowBox"], 229, 314, 394, 457);
    expectRect (skinPart ("b2_freq")["box"], 577, 530, 636, 589);
    expectRect (skinPart ("b2_freq")["shadowBox"], 525, 500, 675, 630);
    expectRect (skinPart ("b0_in")["box"], 260, 310, 286, 328);
    expectRect (skinPart ("phase1")["box"], 163, 495, 216, 519);
    // The small b0_in part has no shadow box.
    EXPECT_FALSE (skinPart ("b0_in").hasProperty ("shadowBox"));
}

TEST (SkinLayout, BuiltInCopyHasSmallerKnobsAndLampsWithoutShadows)
{
    // The built-in copy differs here in knob and lamp sizes only; the rest must match, as
    // BothLayouts checks.
    const auto layout = builtInLayout();
    const auto gain = skinPartOf (layout, "b0_gain");
    EXPECT_FLOAT_EQ ((float) (double) gain["radius"], 23.0f);
    expectRect (gain["box"], 289.1f, 349.1f, 348.9f, 408.9f);
    EXPECT_FALSE (gain.hasProperty ("shadowBox"));
    // Reading an absent property gives a void var, which jsonRect turns into an empty rectangle.
    EXPECT_TRUE (jsonRect (gain["shadowBox"]).isEmpty()) << "a missing shadow box reads as an empty rectangle";

    expectRect (skinPartOf (layout, "b0_bw")["box"], 296.9f, 450.9f, 341.1f, 495.1f);
    expectRect (skinPartOf (layout, "hpf")["box"], 858, 335, 910, 387);
    expectRect (skinPartOf (layout, "b0_in")["box"], 264, 314.5f, 282, 323.5f);
    expectRect (skinPartOf (layout, "b3_solo")["box"], 788, 314.5f, 806, 323.5f);
    expectRect (skinPartOf (layout, "iron2")["box"], 960.5f, 586, 999.5f, 600);
    EXPECT_FLOAT_EQ ((float) (double) skinPartOf (layout, "chan0")["radius"], 20.5f);
    expectRect (skinPartOf (layout, "gainstep")["box"], 796, 183, 900, 195);
    // The doors entries must be equal in both copies, compared as text.
    EXPECT_EQ (layout["doors"].toString(), skinLayout()["doors"].toString());
}

TEST (SkinLayout, PointsAndRectanglesOfOtherValuesAreEmpty)
{
    // Integers and doubles are both accepted, and the array holds edges, so the width is 386 − 252
    // = 134.
    expectRect (juce::JSON::parse ("[252, 293.0, 386, 613.0]"), 252, 293, 386, 613);
    EXPECT_EQ (jsonRect (juce::JSON::parse ("[252, 293.0, 386, 613.0]")).getWidth(), 134.0f);

    // Anything other than a four-number array gives an empty rectangle at the origin, including a
    // string that holds such an array.
    for (const auto& bad : { juce::var(), juce::var (5), juce::var ("[1,2,3,4]"), juce::JSON::parse ("[1, 2, 3]"),
                             juce::JSON::parse ("{\"x\": 1}") })
        EXPECT_TRUE (jsonRect (bad).isEmpty() && jsonRect (bad).getPosition().isOrigin()) << bad.toString();
    // Points likewise need a two-number array.
    for (const auto& bad : { juce::var(), juce::var (2.5), juce::JSON::parse ("[7]") })
        EXPECT_TRUE (jsonPoint (bad).isOrigin()) << bad.toString();
    EXPECT_EQ (jsonPoint (juce::JSON::parse ("[138.5, 507]")), juce::Point<float> (138.5f, 507.0f));
}

namespace
{
// Counts calls into the stub loaders, so a test can tell a cache hit (no call) from a lookup.
int lookups = 0;

// Stub loader whose bytes never decode as an image; any name containing "empty" gets size 0.
const char* garbage (const juce::String& fileName, int& size)
{
    ++lookups;
    static const char bytes[] = "\x89PNG not really an image at all";
    size = fileName.contains ("empty") ? 0 : (int) sizeof (bytes);
    return bytes;
}

// Stub loader returning a real PNG of a cleared 3×2 image with one red pixel at (1, 1). It is
// encoded once into a static block that outlives every call.
const char* onePixelPng (const juce::String&, int& size)
{
    ++lookups;
    static juce::MemoryBlock png = []
    {
        juce::Image image (juce::Image::ARGB, 3, 2, true);
        image.setPixelAt (1, 1, juce::Colours::red);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }();
    size = (int) png.getSize();
    return static_cast<const char*> (png.getData());
}
}

TEST (SkinImages, CachesDecodedAndNullImagesUntilCleared)
{
    // The cache is process-wide, so it is cleared before and after this test and counting starts
    // from zero.
    skinImageCache().clear();
    lookups = 0;

    // The second request for bad_1x.png is served from the cached null without a lookup;
    // empty_1x.png is a new key and is looked up, so the total is 2.
    EXPECT_TRUE (cachedSkinImage ("bad_1x.png", &garbage).isNull());
    EXPECT_TRUE (cachedSkinImage ("bad_1x.png", &garbage).isNull());
    EXPECT_TRUE (cachedSkinImage ("empty_1x.png", &garbage).isNull());
    EXPECT_EQ (lookups, 2) << "an undecodable file is tried once";
    // A failed decode still leaves one entry, keyed by the file name.
    EXPECT_EQ (skinImageCache().count ("bad_1x.png"), 1u);

    const auto image = cachedSkinImage ("knob_2x.png", &onePixelPng);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), juce::Colours::red.getARGB());
    // The same pixel data pointer shows that the cached image is shared, and only the first
    // request for knob_2x.png added a lookup.
    EXPECT_EQ (cachedSkinImage ("knob_2x.png", &onePixelPng).getPixelData(), image.getPixelData()) << "shared, not decoded again";
    EXPECT_EQ (lookups, 3);

    // skinImage builds the key from the name, a _1x or _2x suffix chosen by the bool, and the
    // extension. Nothing of these names is embedded, so both results are null, yet they are cached
    // under those keys.
    EXPECT_TRUE (skinImage ("truegain", "png", false).isNull());
    EXPECT_TRUE (skinImage ("bg", "jpg", true).isNull());
    EXPECT_EQ (skinImageCache().count ("truegain_1x.png"), 1u);
    EXPECT_EQ (skinImageCache().count ("bg_2x.jpg"), 1u);
    EXPECT_EQ (makerLogo(), nullptr) << "no logo is embedded";

    // After a clear, the same name is looked up again, which raises the count to 4.
    skinImageCache().clear();
    cachedSkinImage ("bad_1x.png", &garbage);
    EXPECT_EQ (lookups, 4) << "an emptied cache decodes again";
    skinImageCache().clear();
}

namespace
{
// Encodes the image into memory with the given format.
juce::MemoryBlock encoded (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::Image decoded (const juce::MemoryBlock& bytes) { return decodeSkinImage (bytes.getData(), bytes.getSize()); }
}

TEST (SkinImages, DecodesPngAndJpegAndRefusesDamagedBytes)
{
    juce::Image source (juce::Image::ARGB, 40, 30, true);
    // Half-transparent red at (3, 4) and opaque white at (5, 6); every other pixel is transparent
    // black because the image starts cleared.
    source.setPixelAt (3, 4, juce::Colour (0x80ff0000));
    source.setPixelAt (5, 6, juce::Colours::white);
    juce::PNGImageFormat pngFormat;
    juce::JPEGImageFormat jpegFormat;
    const auto png = encoded (pngFormat, source);
    // JPEG holds no alpha, so the source is converted to RGB before encoding.
    const auto jpeg = encoded (jpegFormat, source.convertedToFormat (juce::Image::RGB));

    const auto image = decoded (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (image.getHeight(), 30);
    // Opaque white must come back exact.
    EXPECT_EQ (image.getPixelAt (5, 6).getARGB(), 0xffffffffu);
    EXPECT_NEAR (image.getPixelAt (3, 4).getFloatAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (image.getPixelAt (3, 4).getRed(), 255, 5) << "alpha kept apart from the colour";
    EXPECT_EQ (image.getPixelAt (3, 4).getGreen(), 0);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (decoded (jpeg).getWidth(), 40);

    // Damaged files: each must give a null image, never a crash.
    auto truncated = png;
    truncated.setSize (png.getSize() / 2);
    auto corrupt = png;
    // Flips bits in every seventh byte from offset 40. This leaves the PNG signature and header
    // chunk whole and damages the data after them.
    for (size_t i = 40; i < corrupt.getSize(); i += 7)
        static_cast<char*> (corrupt.getData())[i] ^= 0x5a;
    auto huge = png; // the header claims 100000 x 100000 pixels
    const unsigned char side[] = { 0x00, 0x01, 0x86, 0xa0 };
    // Offsets 16 and 20 are the width and height fields of the PNG header chunk, so only the
    // claimed size changes.
    huge.copyFrom (side, 16, 4);
    huge.copyFrom (side, 20, 4);
    static const char pngHeaderOnly[] = "\x89PNG\r\n\x1a\n this is no image";
    static const char jpegMarkerOnly[] = "\xff\xd8\xff\xe0 no jpeg data follows here";
    // Sizes leave out the string's terminating null.
    const juce::MemoryBlock garbagePng (pngHeaderOnly, sizeof (pngHeaderOnly) - 1);
    const juce::MemoryBlock garbageJpeg (jpegMarkerOnly, sizeof (jpegMarkerOnly) - 1);
    auto truncatedJpeg = jpeg;
    // Cut to a third; this case is only required not to crash, so it stays out of the table below.
    truncatedJpeg.setSize (jpeg.getSize() / 3);

    // Holds references to the blocks above, which live until the end of the test.
    const struct { const char* what; const juce::MemoryBlock& bytes; } damaged[] = {
        { "truncated png", truncated }, { "corrupt png", corrupt }, { "huge png", huge }, { "garbage png", garbagePng },
        { "garbage jpeg", garbageJpeg },
    };
    for (const auto& row : damaged)
        EXPECT_TRUE (decoded (row.bytes).isNull()) << row.what;
    decoded (truncatedJpeg); // JUCE's JPEG reader may show what it got; it must not crash
    // Even bytes that begin like a GIF signature are refused at this length.
    EXPECT_TRUE (decodeSkinImage ("GIF8", 4).isNull()) << "fewer than 5 bytes";
    EXPECT_TRUE (decodeSkinImage ("hello world", 11).isNull()) << "unknown format";
    // A null pointer with a non-zero size gives a null image.
    EXPECT_TRUE (decodeSkinImage (nullptr, 100).isNull());
}
