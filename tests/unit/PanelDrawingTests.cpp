/*
 * Checks the pure helpers behind the faceplate drawing against fixed tables: the gold colour ramp,
 * the seeded faceplate noise, the texts printed on scales and screens, switch legends and band
 * indices read from part names, arc geometry, exponential smoothing and filmstrip frame choice.
 * Each test walks a table of inputs and expected outputs and tags every failure with its input, so
 * one run reports all mismatches at once.
 */
#include "ostival/ui/ControlDrawing.h"
#include "ostival/ui/Faceplate.h"
#include "ostival/ui/PanelDrawing.h"

#include <gtest/gtest.h>

using namespace ostival::ui;

namespace
{
// Compares only red, green and blue within the tolerance, while alpha must be exactly opaque; the
// expected value is an ARGB word turned into a juce::Colour, and what labels the failure.
void expectColourNear (juce::Colour actual, juce::uint32 expected, int tolerance, const char* what)
{
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getRed(), e.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), tolerance) << what;
    EXPECT_EQ (actual.getAlpha(), 255) << what;
}
}

TEST (PanelDrawing, GoldRampAtBetweenAndOutsideItsStops)
{
    // Inputs below 0 or above 1 must give the end stops unchanged. Midpoints allow 1 because a
    // channel mean can fall on a half: at 0.05, red is (0x8c + 0xa4) / 2 = 0x98, but green is
    // (0x64 + 0x77) / 2 = 109.5, read as 0x6d.
    const struct { float t; juce::uint32 argb; int tolerance; } cases[] = {
        { -1.0f, 0xff8c6438, 0 }, { 0.0f, 0xff8c6438, 0 },  { 0.1f, 0xffa4773a, 0 },  { 0.42f, 0xffca983b, 0 },
        { 1.0f, 0xffe0b254, 0 },  { 2.0f, 0xffe0b254, 0 },
        // half-way between two stops: the mean of their channels
        { 0.05f, 0xff986d39, 1 }, { 0.56f, 0xffcf9d40, 1 }, { 0.85f, 0xffdaab4d, 1 },
    };
    // The input t, printed as text, names the failing case.
    for (const auto& c : cases)
        expectColourNear (goldRamp (c.t), c.argb, c.tolerance, juce::String (c.t).toRawUTF8());
}

// The inputs run from zero up to the largest 32-bit values, so any intermediate product that
// overflows has to wrap exactly as 32-bit unsigned arithmetic does for the outputs to match within
// 1e-6.
TEST (PanelDrawing, FaceplateNoiseWrapsIn32Bits)
{
    // Reference values computed with unbounded integers reduced modulo 2^32.
    const struct { juce::uint32 a, b; float expected; } cases[] = {
        { 0, 0, -0.5f },
        { 1, 0, 0.18889906f },
        { 0, 1, -0.11234455f },
        { 1869, 1071, -0.17830930f },
        { 2199, 1259, -0.03266194f },
        { 4000000000u, 123456789u, 0.30683604f },
        { 0xffffffffu, 0xffffffffu, 0.35960174f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (faceplateNoise (c.a, c.b), c.expected, 1e-6f) << c.a << ", " << c.b;
}

TEST (PanelDrawing, ScaleAndScreenTexts)
{
    // K stands in for the decimal point and takes one tenth digit, which is dropped when it is
    // zero: 1500 gives 1K5 and 1000 gives 1K. 1960 is 1.96 kHz, rounding to 2.0, so it reads 2K
    // rather than 1K10.
    const std::pair<float, const char*> knobLabels[] = {
        { 22.0f, "22" }, { 680.0f, "680" }, { 1000.0f, "1K" }, { 1500.0f, "1K5" }, { 8200.0f, "8K2" }, { 27000.0f, "27K" },
        { 7500.0f, "7K5" }, { 1960.0f, "2K" } // tenths that round up carry into the whole kHz
    };
    for (const auto& [hz, text] : knobLabels)
        EXPECT_EQ (knobFrequencyLabel (hz), text) << hz;

    // Below 1000 the text shows whole Hz, from 1 kHz up to 10 kHz it shows two decimals in kHz,
    // and from 10 kHz up one decimal: 999.4 reads 999 Hz, 2200 reads 2.20 kHz and 12000 reads 12.0
    // kHz.
    const std::pair<double, const char*> hz[] = { { 560.0, "560 Hz" }, { 999.4, "999 Hz" }, { 2200.0, "2.20 kHz" },
                                                  { 12000.0, "12.0 kHz" }, { 20000.0, "20.0 kHz" } };
    for (const auto& [value, text] : hz)
        EXPECT_EQ (hzText (value), text) << value;

    // Values that round to zero never read "-0.0".
    const std::pair<double, const char*> db[] = { { 3.5, "+3.5" }, { -2.0, "-2.0" }, { 0.04, "0.0" }, { -0.04, "0.0" },
                                                  { 0.0, "0.0" },  { 12.0, "+12.0" }, { -0.26, "-0.3" } };
    // Positive values carry a plus sign and every value keeps one decimal, so -0.26 reads -0.3.
    for (const auto& [value, text] : db)
        EXPECT_EQ (dbText (value), text) << value;
}

TEST (PanelDrawing, SwitchLegendsAndBandsOfPartNames)
{
    // The legend depends on the M/S switch only for the listen parts. Parts that have no legend,
    // such as autogain or a band's solo, give an empty string.
    const struct { bool midSide; const char* part; const char* legend; } legends[] = {
        { true, "listen0", "M" }, { true, "listen1", "S" },  { false, "listen0", "L" }, { false, "listen1", "R" },
        { true, "chan3", "M" },   { true, "b2_type1", "SHELF" }, { false, "b0_type0", "BELL" }, { false, "step1", "HALF" },
        { false, "phase1", "LINEAR" }, { false, "learn2", "UNDO" }, { true, "autogain", "" }, { false, "b1_solo", "" },
    };
    for (const auto& c : legends)
        EXPECT_EQ (switchLegend (c.midSide, c.part), c.legend) << c.part;

    // Only a b followed by a digit and an underscore yields a band; bw, bx_gain, hpf and the empty
    // name all give -1.
    const std::pair<const char*, int> bands[] = { { "b0_gain", 0 }, { "b3_solo", 3 }, { "bw", -1 }, { "bx_gain", -1 },
                                                  { "hpf", -1 }, { "", -1 } };
    for (const auto& [part, band] : bands)
        EXPECT_EQ (bandIndexOf (part), band) << part;
    EXPECT_EQ (stringOrEmpty (nullptr), juce::String());
    EXPECT_EQ (stringOrEmpty ("x"), "x");
}

TEST (PanelDrawing, ArcSmoothingAndFilmstripFrames)
{
    // A fraction of 0.5 along -135 to 135 degrees is 0 degrees, which lands straight above the
    // centre because y grows downward. In the second case, 90 degrees at the arc's end lands to
    // the right of the centre.
    const auto top = pointOnArc ({ 100.0f, 50.0f }, 10.0f, 0.5f, -135.0f, 135.0f);
    EXPECT_NEAR (top.x, 100.0f, 1e-4f);
    EXPECT_NEAR (top.y, 40.0f, 1e-4f);
    const auto right = pointOnArc ({ 0.0f, 0.0f }, 10.0f, 1.0f, 0.0f, 90.0f);
    EXPECT_NEAR (right.x, 10.0f, 1e-4f);
    EXPECT_NEAR (right.y, 0.0f, 1e-4f);

    // When the third and fourth arguments are equal, the value covers 1 - e^-1 of the gap to the
    // target. A zero fourth argument lands exactly on the target, and a zero third argument leaves
    // the value where it is.
    EXPECT_NEAR (smoothTowards (1.0f, 0.15f, 0.06f, 0.06f), 1.0f - 0.85f * (1.0f - std::exp (-1.0f)), 1e-5f);
    EXPECT_FLOAT_EQ (smoothTowards (0.3f, 0.9f, 0.01f, 0.0f), 0.9f);
    EXPECT_FLOAT_EQ (smoothTowards (0.3f, 0.9f, 0.0f, 0.06f), 0.3f);

    // Frames round half to even; a value outside 0-1, or not finite, stays on the strip.
    const struct { float value; int frames; int frame; } frames[] = {
        { 0.0f, 128, 0 }, { 0.5f, 128, 64 }, { 1.0f, 128, 127 }, { 1.5f, 128, 127 }, { -0.2f, 128, 0 },
        { std::nanf (""), 128, 0 }, { std::numeric_limits<float>::infinity(), 128, 0 }, { 0.5f, 2, 0 }, { 0.7f, 0, 0 },
    };
    // 0.5 of 128 frames is 0.5 * 127 = 63.5, which rounds to even as 64. 0.5 of 2 frames is 0.5,
    // which rounds to 0. With 0 frames the answer is still 0.
    for (const auto& c : frames)
        EXPECT_EQ (filmstripFrameOf (c.value, c.frames), c.frame) << c.value << " of " << c.frames;
}
