/*
 * Checks how the panel paints its drawn faceplate and its photographic skin. Each fixture test
 * opens an editor through GuiRig, paints the QuarelPanel into an image at a chosen scale, and
 * reads pixels back at fixed panel coordinates. Skin images go into the process-wide skin image
 * cache through InjectedSkin, whose destructor empties the cache so that images from one test are
 * not left for the next. The helpers build solid images and filmstrips in which frame k has a
 * colour computed from k, so a sampled pixel shows which frame was drawn. Some tests also save
 * screenshots through GuiRig for inspection.
 */
#include "GuiRig.h"
#include "editor/SkinImages.h"
#include "editor/SkinLayout.h"
#include "ostival/ui/ControlDrawing.h"
#include "ostival/ui/Faceplate.h"
#include "ostival/ui/PanelControl.h"
#include "ostival/ui/PanelDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostival::ui;

namespace
{
// Returns a w by h ARGB image filled with one colour. The image is created uncleared because the
// fill covers every pixel.
juce::Image solid (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// Gives each frame index its own colour, with red rising and green falling by 2 per frame. For
// example, k = 64 gives (128, 127, 40). All 128 frames from 0 to 127 stay distinct and inside
// 0..255.
juce::Colour frameColour (int k) { return juce::Colour ((juce::uint8) (2 * k), (juce::uint8) (255 - 2 * k), (juce::uint8) 40); }

/** A vertical strip of frames, frame k filled with (2k, 255 - 2k, 40). */
juce::Image filmstrip (int w, int frameHeight, int frames)
{
    juce::Image image (juce::Image::ARGB, w, frameHeight * frames, false);
    // Frame k covers rows k·frameHeight up to (k+1)·frameHeight - 1. With 65-pixel frames, frame
    // 64 starts at row 4160.
    for (int k = 0; k < frames; ++k)
        image.clear ({ 0, k * frameHeight, w, frameHeight }, frameColour (k));
    return image;
}

/** The panel painted as a context at this transform paints it, into an opaque image. */
juce::Image paintPanel (QuarelPanel& panel, float scale)
{
    // The image is the 1100 by 630 panel times the scale, rounded up, so scale 1.01 gives 1111 by
    // 637 and no edge row is cut off. It starts cleared, so anything the panel leaves unpainted
    // stays transparent.
    juce::Image image (juce::Image::ARGB, (int) std::ceil (1100.0f * scale), (int) std::ceil (630.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    panel.paint (g);
    return image;
}

// Converts panel units to pixels by the scale and truncates. For example, (10, 300) at scale 2
// reads pixel (20, 600).
juce::Colour at (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) (x * scale), (int) (y * scale));
}

// Returns the largest red, green or blue difference and ignores alpha. The tests treat a distance
// of 1 as equal within rounding and below 40 as near a colour.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

/** Skin images that a test puts into the process-wide cache, taken out again when it ends. */
struct InjectedSkin
{
    // Empties the whole cache, including entries this test did not add, when the object leaves
    // scope. This happens even after a failed EXPECT, because those failures do not leave the test
    // body.
    ~InjectedSkin() { skinImageCache().clear(); }
    // Stores the image under its file name, so adding the same name again replaces the earlier
    // image.
    void add (const juce::String& file, juce::Image image) { skinImageCache()[file] = std::move (image); }
};

// Fixture for the panel tests. Each test gets a fresh GuiRig with its editor already open and a
// reference to that editor's panel.
class Faceplate : public ::testing::Test
{
protected:
    // Member order matters here: rig is declared before panel, so the rig exists and can open the
    // editor before panel is bound to it.
    Faceplate() : panel (rig.openEditor().getPanel()) {}

    // Sets a parameter by its normalised 0..1 value and notifies the host, as a host automation
    // change would.
    void setNormalised (const char* id, float v) { rig.parameter (id).setValueNotifyingHost (v); }

    GuiRig rig;
    QuarelPanel& panel;
};
}

// The faceplate image is cached per scale. A repeated or nearly equal scale returns the same
// image, a new scale replaces the cache, and so going back to scale 1 renders again.
TEST_F (Faceplate, OneCachedImagePerScale)
{
    const auto one = panel.faceplateImage (1.0f);
    EXPECT_EQ (one.getWidth(), 1100);
    EXPECT_EQ (one.getHeight(), 630);
    // The faceplate is expected to be stored as an opaque RGB image with no alpha channel.
    EXPECT_EQ (one.getFormat(), juce::Image::RGB);
    EXPECT_TRUE (panel.faceplateImage (1.0f) == one) << "the same scale reuses the image";
    EXPECT_TRUE (panel.faceplateImage (1.0009f) == one) << "within the tolerance";

    const auto two = panel.faceplateImage (2.0f);
    EXPECT_EQ (two.getWidth(), 2200);
    EXPECT_EQ (two.getHeight(), 1260);
    const auto back = panel.faceplateImage (1.0f);
    EXPECT_FALSE (back == one) << "the change back renders again";
    EXPECT_EQ (back.getWidth(), 1100);
}

TEST_F (Faceplate, DoorsAreGoldWithTheirTextureAndCheeksRidge18In)
{
    // The two door areas in panel units. Both span x 44 to 1056; the upper door runs from y 5 to
    // 225 and the lower from 235 to 625.
    const juce::Rectangle<float> doors[] = { { 44.0f, 5.0f, 1012.0f, 220.0f }, { 44.0f, 235.0f, 1012.0f, 390.0f } };
    // Spots of the doors with nothing engraved on them.
    const juce::Point<float> spots[] = { { 60.0f, 120.0f }, { 1040.0f, 120.0f }, { 60.0f, 400.0f }, { 230.0f, 610.0f },
                                         { 1045.0f, 440.0f }, { 47.0f, 60.0f } };

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = panel.faceplateImage (scale);
        for (const auto spot : spots)
        {
            // Converts the spot to pixel indices at this scale, and then back to that pixel's
            // centre in panel units. For example, spot (60, 120) at scale 2 gives pixel (120, 240)
            // with centre (60.25, 120.25).
            const auto i = (int) (spot.x * scale), j = (int) (spot.y * scale);
            const auto x = ((float) i + 0.5f) / scale, y = ((float) j + 0.5f) / scale;
            // Centres above y 230 belong to the upper door. The gap between the doors lies between
            // 225 and 235.
            const auto door = doors[y < 230.0f ? 0 : 1];
            // d is the distance to the nearest edge of the door. For spot (47, 60) at scale 1, the
            // centre x is 47.5, so d = 3.5 and the edge term takes 0.05·e^-0.7 ≈ 0.025 off the
            // gain.
            const auto d = std::min ({ x - door.getX(), door.getRight() - x, y - door.getY(), door.getBottom() - y });
            // The ramp position falls with height and slightly with x, and is clamped to 0..1. For
            // example, centre (60.5, 120.5) gives (0.45 - 0.055)·0.12 + 1 - 0.191 ≈ 0.856.
            const auto t = juce::jlimit (0.0f, 1.0f, (0.45f - x / 1100.0f) * 0.12f + 1.0f - y / 630.0f);
            // The gain has two noise layers: one on a grid of 1.7 per panel unit, so it scales
            // with the panel, and one per device pixel. The edge darkening near door borders is
            // subtracted. The pixel may then differ from this expected colour by at most 1 per
            // channel.
            const auto gain = 1.0f + 0.02f * faceplateNoise ((juce::uint32) (1.7f * x), (juce::uint32) (1.7f * y))
                            + 0.01f * faceplateNoise ((juce::uint32) i, (juce::uint32) j) - 0.05f * std::exp (-d / 5.0f);
            const auto gold = goldRamp (t);
            const auto expected = juce::Colour::fromFloatRGBA (gold.getFloatRed() * gain, gold.getFloatGreen() * gain,
                                                               gold.getFloatBlue() * gain, 1.0f);
            EXPECT_LE (channelDistance (image.getPixelAt (i, j), expected), 1)
                << "door at " << spot.x << ", " << spot.y << " scale " << scale;
        }

        // Along a row clear of the rack slots, the brightest run of each cheek is centred 18 units in.
        const auto row = (int) (120.0f * scale);
        for (const bool left : { true, false })
        {
            int first = -1, last = -1, best = -1;
            // The left cheek scans from pixel 0 up to 4 pixels short of the door edge at 44. The
            // right cheek scans from 4 pixels past the edge at 1056 to the image width, so the
            // door edges stay out of both scans.
            for (int i = left ? 0 : (int) (1056.0f * scale) + 4; i < (left ? (int) (44.0f * scale) - 4 : image.getWidth()); ++i)
            {
                const auto v = image.getPixelAt (i, row).getRed();
                // Tracks the first and last pixel holding the brightest red, so a flat-topped
                // ridge reports the middle of its run. A brighter value restarts both ends, and an
                // equal value moves only the last.
                if (v > best)
                    best = v, first = last = i;
                else if (v == best)
                    last = i;
            }
            // Moves the run's middle to a pixel centre and back to panel units. For example, a run
            // from 35 to 36 at scale 2 gives ((35 + 36)/2 + 0.5)/2 = 18.
            const auto centre = ((float) (first + last) / 2.0f + 0.5f) / scale;
            // The right cheek is measured from the panel's right edge at 1100.
            EXPECT_NEAR (left ? centre : 1100.0f - centre, 18.0f, 0.6f) << (left ? "left" : "right") << " scale " << scale;
            // 0x1a is 26, so the peak red must exceed 36.
            EXPECT_GT (best, 0x1a + 10) << "a visible ridge";
        }
    }
}

// With backgrounds injected for both resolutions, the tests expect scales up to 1.01 to paint the
// _1x background and 1.02 upward to paint the _2x one. The panel's scale suffix must follow the
// same switch.
TEST_F (Faceplate, ScaleAbove101TakesTheDoubleImages)
{
    InjectedSkin skin;
    // The two backgrounds have distinct solid colours, so the ground sampled at (10, 300) shows
    // which file was drawn.
    skin.add ("bg_1x.jpg", solid (1100, 630, juce::Colour (0xff802020)));
    skin.add ("bg_2x.jpg", solid (2200, 1260, juce::Colour (0xff202080)));

    const struct { float scale; juce::uint32 ground; const char* suffix; } cases[] = {
        { 1.0f, 0xff802020, "1x" }, { 1.01f, 0xff802020, "1x" }, { 1.02f, 0xff202080, "2x" }, { 2.0f, 0xff202080, "2x" },
    };
    for (const auto& c : cases)
    {
        const auto image = paintPanel (panel, c.scale);
        EXPECT_EQ (at (image, 10.0f, 300.0f, c.scale).getARGB(), c.ground) << c.scale;
        EXPECT_EQ (panel.getScaleSuffix(), c.suffix) << c.scale;
    }
}

// A knob filmstrip takes its frame from the parameter's normalised value across 128 frames, and a
// lamp strip shows frame 1 when the lamp is on. Both are drawn over the injected photograph, and
// the knob's shadow is drawn in its own box.
TEST_F (Faceplate, FilmstripsOverThePhotograph)
{
    InjectedSkin skin;
    const auto ground = juce::Colour (0xff303030);
    skin.add ("bg_1x.jpg", solid (1100, 630, ground));
    // 128 square frames of 65 pixels each, the frame count the gain knob part is expected to have.
    skin.add ("b0_gain_1x.png", filmstrip (65, 65, 128));
    // A shadow image is mostly clear: this one is a stripe along its left edge only.
    auto shadow = solid (165, 143, juce::Colours::transparentBlack);
    shadow.clear ({ 0, 0, 12, 143 }, juce::Colour (0xffff00ff));
    skin.add ("b0_gain_shadow_1x.png", shadow);
    // A two-frame lamp strip with frames 26 by 18. The test expects frame 1 to show when the lamp
    // is on and the photograph to show when it is off.
    skin.add ("b0_in_1x.png", filmstrip (26, 18, 2));

    // Value 0.5 lands on frame 64 of 0..127, value 1 on the last frame, and a NaN value must fall
    // back to frame 0.
    const struct { float value; int frame; } knob[] = { { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, 127 }, { std::nanf (""), 0 } };
    for (const auto& c : knob)
    {
        // Sets the value without notifying the host; the paint that follows is done directly, so
        // no notification is needed.
        rig.parameter ("a1Gain").setValue (c.value);
        const auto image = paintPanel (panel, 1.0f);
        // (319, 379) lies inside the a1Gain knob's filmstrip frame.
        EXPECT_EQ (at (image, 319.0f, 379.0f).getARGB(), frameColour (c.frame).getARGB()) << c.value;
        // (235, 320) falls on the shadow's 12-pixel stripe. The shadow must be in the same place
        // whatever the knob's value.
        EXPECT_EQ (at (image, 235.0f, 320.0f).getARGB(), 0xffff00ffu) << "the shadow in its box";
        if (c.frame == 64)
            GuiRig::saveScreenshot (image, "filmstrip-knob-half-100");
    }

    // Turning a1On on and then off switches the lamp at (273, 319) between frame 1 and the bare
    // photograph.
    setNormalised ("a1On", 1.0f);
    EXPECT_EQ (at (paintPanel (panel, 1.0f), 273.0f, 319.0f).getARGB(), frameColour (1).getARGB()) << "lit: frame 1";
    setNormalised ("a1On", 0.0f);
    EXPECT_EQ (at (paintPanel (panel, 1.0f), 273.0f, 319.0f).getARGB(), ground.getARGB()) << "unlit: the photograph";
}

TEST_F (Faceplate, SyntheticSkinScreenshots)
{
    // A whole photographic skin made up here: the drawn faceplate as the photograph, every knob's
    // 128 frames drawn by the vector knob, soft shadows, and two-frame key lamps.
    InjectedSkin skin;
    for (const auto resolution : { 1, 2 })
    {
        // Gives suffixes such as "_2x.", so the file names come out as "bg_2x.jpg" and
        // "<part>_2x.png".
        const auto suffix = "_" + juce::String (resolution) + "x.";
        const auto unit = (float) resolution;
        skin.add ("bg" + suffix + "jpg", renderFaceplate (unit));

        // Each frame is 64 units square, which is 128 pixels at 2x, and each strip is 128 frames
        // tall.
        const auto size = (int) (64.0f * unit);
        juce::Image knobStrip (juce::Image::ARGB, size, size * 128, true), gainStrip (juce::Image::ARGB, size, size * 128, true);
        for (int k = 0; k < 128; ++k)
            for (auto* strip : { &knobStrip, &gainStrip })
            {
                juce::Graphics g (*strip);
                // Clips to frame k and shifts the drawing down onto it, so each knob lands only in
                // its own frame. The value k/127 turns the knob from 0 to 1 across the strip.
                g.reduceClipRegion (0, k * size, size, size);
                g.addTransform (juce::AffineTransform::scale (unit).translated (0.0f, (float) (k * size)));
                drawKnob (g, { 32.0f, 32.0f }, 32.0f / 1.3f, (float) k / 127.0f, strip == &gainStrip, 1.0f);
            }
        juce::Image shadow (juce::Image::ARGB, (int) (160 * unit), (int) (140 * unit), true);
        {
            juce::Graphics g (shadow);
            // A radial gradient from 35% black to clear. It is centred at 55% across and 56% down,
            // and its edge point lies straight below at 95% down, so the radius is 39% of the
            // height.
            g.setGradientFill ({ juce::Colours::black.withAlpha (0.35f), 0.55f * (float) shadow.getWidth(), 0.56f * (float) shadow.getHeight(),
                                 juce::Colours::transparentBlack, 0.55f * (float) shadow.getWidth(), 0.95f * (float) shadow.getHeight(), true });
            g.fillAll();
        }
        // Two 20-unit frames: unlit on top, lit below, so frame 1 is the lit lamp.
        juce::Image lampStrip (juce::Image::ARGB, (int) (40 * unit), (int) (40 * unit), true);
        {
            juce::Graphics g (lampStrip);
            g.addTransform (juce::AffineTransform::scale (unit));
            drawKey (g, { 0.0f, 0.0f, 40.0f, 20.0f }, false, true, 1.0f, {});
            drawKey (g, { 0.0f, 20.0f, 40.0f, 20.0f }, true, true, 1.0f, {});
        }

        // For each control, the kind in its skin part decides which strips go into the cache under
        // its part name. Knob parts ending in _gain, or named level, get the gain-style strip.
        for (const auto& c : panel.getControls())
        {
            const auto kind = skinPart (c->partName)["kind"].toString();
            if (kind == "knob")
            {
                const auto gain = c->partName.endsWith ("_gain") || c->partName == "level";
                skin.add (c->partName + suffix + "png", gain ? gainStrip : knobStrip);
                skin.add (c->partName + "_shadow" + suffix + "png", shadow);
            }
            else if (kind == "lamp")
            {
                skin.add (c->partName + suffix + "png", lampStrip);
            }
        }
    }

    // Puts the panel in a visibly non-default state for the screenshots: IN lit, a2Gain at 9, and
    // mode at 2.
    setNormalised ("a1On", 1.0f);
    rig.set ("a2Gain", 9.0f);
    rig.set ("mode", 2.0f);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = paintPanel (panel, scale);
        EXPECT_EQ (panel.getScaleSuffix(), scale > 1.0f ? "2x" : "1x");
        EXPECT_GT (at (image, 273.0f, 319.0f, scale).getRed(), 200) << "the lit IN lamp";
        GuiRig::saveScreenshot (image, "filmstrip-panel-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST_F (Faceplate, FilmstripFrameEdges)
{
    const auto part = skinPart ("b0_in");
    const auto strip = filmstrip (26, 18, 2);
    // Draws frame 1 at the given alpha onto a black 400 by 400 canvas and returns the pixel at
    // (273, 319). drawn reports whether drawFilmstripFrame drew anything.
    const auto lampAt = [&] (float alpha, const juce::Image& image, const juce::var& p, bool& drawn)
    {
        juce::Image canvas (juce::Image::ARGB, 400, 400, true);
        canvas.clear (canvas.getBounds(), juce::Colours::black);
        juce::Graphics g (canvas);
        drawn = drawFilmstripFrame (g, image, p, 1, alpha);
        return canvas.getPixelAt (273, 319);
    };

    bool drawn = false;
    const auto dim = lampAt (0.15f, strip, part, drawn);
    EXPECT_TRUE (drawn);
    // At alpha 0.15 over black, each channel is about 0.15 of frame 1's colour (2, 253, 40), so
    // green is near 38.
    EXPECT_NEAR (dim.getRed(), 0.15f * frameColour (1).getRed(), 2) << "a lamp at powerLevel 0.15";
    EXPECT_NEAR (dim.getGreen(), 0.15f * frameColour (1).getGreen(), 2);
    EXPECT_EQ (lampAt (1.5f, strip, part, drawn).getARGB(), frameColour (1).getARGB()) << "above 1 draws opaque";
    // Alpha 0.002 leaves the canvas black and reports nothing drawn.
    EXPECT_EQ (lampAt (0.002f, strip, part, drawn).getARGB(), 0xff000000u);
    EXPECT_FALSE (drawn);
    EXPECT_EQ (lampAt (1.0f, juce::Image(), part, drawn).getARGB(), 0xff000000u);
    EXPECT_FALSE (drawn) << "a null image";
    // A strip one pixel tall is far short of the 128 frames that b0_gain needs, so nothing is
    // drawn.
    EXPECT_EQ (lampAt (1.0f, filmstrip (26, 1, 1), skinPart ("b0_gain"), drawn).getARGB(), 0xff000000u);
    EXPECT_FALSE (drawn) << "a strip shorter than its 128 frames";

    // The built-in layout gives knobs no shadowBox: no shadow, and nothing read from a missing box.
    const auto builtIn = juce::JSON::parse (juce::String::fromUTF8 (builtInSkinLayout()));
    // The same canvas is used for both calls. The first call must leave (235, 320) clear, and the
    // second, using the skin part's shadow box, must put magenta there.
    juce::Image canvas (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (canvas);
    const auto shadow = solid (165, 143, juce::Colours::magenta);
    EXPECT_FALSE (drawKnobShadow (g, shadow, skinPartOf (builtIn, "b0_gain")));
    EXPECT_EQ (canvas.getPixelAt (235, 320).getAlpha(), 0);
    EXPECT_TRUE (drawKnobShadow (g, shadow, skinPart ("b0_gain")));
    EXPECT_EQ (canvas.getPixelAt (235, 320).getARGB(), juce::Colours::magenta.getARGB());
}

// The knob pointer angle is expected to be -135 + 270·value degrees: 0.25 gives -67.5, and NaN
// gives -135. The pointer is sampled 13.5 units out at that angle and 45 degrees past it. The two
// samples must differ by more than 0.4 in brightness, in the direction set by the cap colour.
TEST (FaceplateControls, KnobPointersTurnThroughTheirArc)
{
    const struct { float value; float degrees; } cases[] = { { 0.0f, -135.0f }, { 0.25f, -67.5f }, { 0.5f, 0.0f },
                                                             { 1.0f, 135.0f }, { std::nanf (""), -135.0f } };
    for (const bool gainStyle : { false, true })
        for (const auto& c : cases)
        {
            juce::Image image (juce::Image::ARGB, 100, 100, true);
            image.clear (image.getBounds(), juce::Colour (0xff808080));
            {
                juce::Graphics g (image);
                drawKnob (g, { 50.0f, 50.0f }, 30.0f, c.value, gainStyle, 1.0f);
            }
            const auto sample = [&] (float degrees)
            {
                const auto p = pointOnArc ({ 50.0f, 50.0f }, 0.45f * 30.0f, 0.0f, degrees, degrees);
                return image.getPixelAt ((int) p.x, (int) p.y).getBrightness();
            };
            const auto onPointer = sample (c.degrees), beside = sample (c.degrees + 45.0f);
            // Light pointer on the black cap; dark pointer on the cream gain cap.
            if (gainStyle)
                EXPECT_LT (onPointer + 0.4f, beside) << c.value;
            else
                EXPECT_GT (onPointer, beside + 0.4f) << c.value;
        }
}

TEST (FaceplateControls, LitKeysFadeWithThePowerLevel)
{
    // Draws a 40 by 20 key at (10, 10) on black and samples (30, 21), near its middle.
    const auto face = [] (bool lit, float powerLevel)
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        image.clear (image.getBounds(), juce::Colours::black);
        juce::Graphics g (image);
        drawKey (g, { 10.0f, 10.0f, 40.0f, 20.0f }, lit, true, powerLevel, {});
        return image.getPixelAt (30, 21);
    };

    // The face is drawn from the lit colour by brightening and darkening, both affine in it: a
    // fade of 1 - powerLevel shows as the same share of the way to the fully faded face.
    const auto full = face (true, 1.0f), bypassed = face (true, 0.15f), gone = face (true, 0.0f);
    // Each channel checks (full - bypassed)/(full - gone) ≈ 1 - 0.15. For example, a red of 240
    // that fades to 0 should show about 36 at powerLevel 0.15.
    for (const auto& [a, b, c] : { std::tuple { full.getRed(), bypassed.getRed(), gone.getRed() },
                                  std::tuple { full.getGreen(), bypassed.getGreen(), gone.getGreen() },
                                  std::tuple { full.getBlue(), bypassed.getBlue(), gone.getBlue() } })
        EXPECT_NEAR ((float) (a - b) / (float) (a - c), 0.85f, 0.03f);
    EXPECT_GT (full.getRed(), 200) << "lit keys are bright";
    EXPECT_LT (face (false, 1.0f).getRed(), 0x30) << "unlit keys are dark";
}

TEST_F (Faceplate, LearnMarkCcMarksAndValueBubble)
{
    // Returns the bounds of the control with this part name, or an empty rectangle if there is
    // none.
    const auto knobBounds = [this] (const char* part)
    {
        for (const auto& c : panel.getControls())
            if (c->partName == part)
                return c->getBounds().toFloat();
        return juce::Rectangle<float>();
    };
    // Counts the pixels within the area whose colour is within 40 per channel of the faceplate
    // red.
    const auto redPixels = [] (const juce::Image& image, juce::Rectangle<float> area)
    {
        int n = 0;
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
                n += channelDistance (image.getPixelAt (x, y), faceplateColour::red) < 40 ? 1 : 0;
        return n;
    };

    const auto plain = paintPanel (panel, 1.0f);
    // Arms a1Gain and maps CC 7 to a2Gain, CC 21 and 23 both to drive, and CC 22 to eqIn. The
    // tests expect these marks on the b1_gain, drive and eqin parts, and the ring on b0_gain.
    panel.setMidiLearnState ("a1Gain", { { 7, "a2Gain" }, { 21, "drive" }, { 22, "eqIn" }, { 23, "drive" } });
    for (const auto& c : panel.getControls())
        c->hovered = c->partName == "b2_gain";
    const auto marked = paintPanel (panel, 1.0f);

    // "CC n" sits centred at the knob's foot, between the red signs of a gain scale.
    const auto cc = [&] (const char* part)
    {
        const auto r = knobBounds (part);
        // A 16 by 11 box centred on the knob, from 6 above its bottom edge to 5 below it.
        return juce::Rectangle<float> (r.getCentreX() - 8.0f, r.getBottom() - 6.0f, 16.0f, 11.0f);
    };
    EXPECT_GT (redPixels (marked, cc ("b1_gain")), 5) << "CC 7 under the band-2 gain knob";
    EXPECT_EQ (redPixels (plain, cc ("b1_gain")), 0);
    EXPECT_GT (redPixels (marked, cc ("drive")), 5) << "two mappings, drawn in one place";
    EXPECT_EQ (redPixels (marked, knobBounds ("eqin").expanded (4.0f)), 0) << "lamps show no CC";

    // Counts the pixels in the area that differ between the marked and the plain paint.
    const auto changed = [&] (juce::Rectangle<float> area)
    {
        int n = 0;
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
                n += marked.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    EXPECT_GT (changed (knobBounds ("b0_gain")), 100) << "the armed knob's ring";
    EXPECT_EQ (changed (knobBounds ("b3_gain")), 0) << "no mark on a knob neither armed nor mapped";

    // The bubble: dark, left of its text, above the hovered knob.
    const auto knob = knobBounds ("b2_gain");
    // Uses the width of a3Gain's value text in the bubble font. The probe point sits 3 units left
    // of where that centred text begins and 3 below the knob's top, inside the bubble.
    const auto textWidth = panelFont (11.0f, 0.04f, 1).getStringWidthFloat (rig.parameter ("a3Gain").getCurrentValueAsText());
    const juce::Point<float> inBubble (knob.getCentreX() - textWidth / 2.0f - 3.0f, knob.getY() + 3.0f);
    EXPECT_LT (at (marked, inBubble.x, inBubble.y).getBrightness(), 0.3f);
    EXPECT_GT (at (plain, inBubble.x, inBubble.y).getBrightness(), 0.5f);

    for (const float scale : { 1.0f, 2.0f })
        GuiRig::saveScreenshot (paintPanel (panel, scale), "panel-marks-" + juce::String (juce::roundToInt (scale * 100)));
}

TEST_F (Faceplate, MarksFollowTheMidiMap)
{
    // The full learn path runs through the platform's MIDI learn, rather than by setting the panel
    // state directly as the previous test does.
    auto& midi = rig.processor.getPlatform().midiLearn;
    const auto plain = paintPanel (panel, 1.0f);
    // Red text at the foot of the knob that the plain panel does not have there.
    const auto ccUnder = [this, &plain] (const char* part)
    {
        for (const auto& c : panel.getControls())
            if (c->partName == part)
            {
                const auto r = c->getBounds().toFloat();
                const auto image = paintPanel (panel, 1.0f);
                int n = 0;
                for (int y = (int) r.getBottom() - 2; y < (int) r.getBottom() + 5; ++y) // below the learn ring
                    for (int x = (int) r.getCentreX() - 8; x < (int) r.getCentreX() + 8; ++x)
                        n += image.getPixelAt (x, y) != plain.getPixelAt (x, y)
                                     && channelDistance (image.getPixelAt (x, y), faceplateColour::red) < 40
                                 ? 1 : 0;
                return n;
            }
        return -1;
    };

    midi.startLearn ("drive");
    GuiRig::pumpUntil ([&] { return panel.getLearnTargetId().isNotEmpty(); }); // a change message
    EXPECT_EQ (panel.getLearnTargetId(), "drive");
    // An armed knob with no mapping yet shows no CC text.
    EXPECT_EQ (ccUnder ("drive"), 0);

    // A controller arrives with the audio, as from a host: the armed knob takes it.
    juce::AudioBuffer<float> audio (2, GuiRig::blockSize);
    audio.clear();
    juce::MidiBuffer events;
    // CC 74 with value 64 on channel 1, at the first sample of the block.
    events.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
    rig.processor.processBlock (audio, events);
    GuiRig::pumpUntil ([&] { return ! panel.getMidiMappings().empty(); }); // the platform's timer applies it
    // Learning ends once the controller has been mapped, so the learn target is cleared.
    EXPECT_TRUE (panel.getLearnTargetId().isEmpty());
    ASSERT_EQ (panel.getMidiMappings().size(), 1u);
    EXPECT_EQ (panel.getMidiMappings()[0].cc, 74);
    EXPECT_EQ (panel.getMidiMappings()[0].parameterId, "drive");
    EXPECT_GT (ccUnder ("drive"), 5) << "CC 74 under DRIVE";

    // Clearing all mappings must also remove the CC text at the next paint.
    midi.clearAll();
    GuiRig::pumpUntil ([&] { return panel.getMidiMappings().empty(); });
    EXPECT_TRUE (panel.getMidiMappings().empty());
    EXPECT_EQ (ccUnder ("drive"), 0);
}
