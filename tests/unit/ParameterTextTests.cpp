#include <gtest/gtest.h>

#include <set>

#include "editor/GainStep.h"
#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

namespace
{
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

class ParameterTexts : public ::testing::Test
{
protected:
    QuarelProcessor processor;

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }
};

TEST_F (ParameterTexts, ValueToText)
{
    const TextCase cases[] = {
        { "a1Gain", 3.5f, "+3.5 dB" },   { "a1Gain", 0.0f, "0.0 dB" },     { "a1Gain", -0.04f, "0.0 dB" },
        { "a1Gain", 0.25f, "+0.2 dB" },  { "a1Gain", -12.0f, "-12.0 dB" }, { "level", 0.05f, "+0.1 dB" },
        { "a1Bw", 5.0f, "5.0" },         { "drive", 3.0f, "3.0" },         { "mix", 99.5f, "100 %" },
        { "mix", 0.0f, "0 %" },          { "matchAmt", 100.0f, "100 %" },  { "a3Freq", 999.4f, "999 Hz" },
        { "a3Freq", 999.6f, "1000 Hz" }, { "a3Freq", 1000.0f, "1.00 kHz" }, { "a4Freq", 12000.0f, "12.00 kHz" },
        { "a3Freq", 1015.0f, "1.01 kHz" }, { "a1Freq", 22.0f, "22 Hz" },
        { "hpfA", 4.0f, "39 Hz" },       { "lpfB", 6.0f, "7.5 kHz" },      { "mode", 2.0f, "M/S" },
        { "gainStep", 1.0f, "0.5 dB" },  { "os", 2.0f, "4x" },             { "iron", 1.0f, "Iron" },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 64), juce::String (c.text)) << c.id << " " << c.value;
    }
}

TEST_F (ParameterTexts, TextToValue)
{
    const TextCase cases[] = {
        { "a1Gain", 3.5f, "+3.5 dB" }, { "a1Gain", -6.0f, "-6" },   { "a1Gain", 0.0f, "loud" },
        { "level", 1.5f, " 1.5dB" },   { "mix", 42.0f, "42 %" },    { "a1Bw", 7.5f, "7.5" },
        { "a3Freq", 1200.0f, "1.2k" }, { "a3Freq", 1200.0f, "1.2 kHz" }, { "a3Freq", 1200.0f, "1.2 KHZ" },
        { "a2Freq", 800.0f, "800 Hz" }, { "a4Freq", 16000.0f, "  16K  " },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), p.getNormalisableRange().snapToLegalValue (c.value), 1e-2f)
            << c.id << " '" << c.text << "'";
    }
}

TEST (FormatFixed, SignComesFromTheRoundedValue)
{
    EXPECT_EQ (quarel::formatFixed (-5, 1, true), "-0.5");
    EXPECT_EQ (quarel::formatFixed (0, 1, true), "0.0");
    EXPECT_EQ (quarel::formatFixed (7, 2, false), "0.07");
    EXPECT_EQ (quarel::formatFixed (1234, 0, true), "+1234");
}

TEST (SnapFrequency, DetentsPerStepMode)
{
    struct Case { int band; float hz; int step; float expected; };
    const Case cases[] = {
        { 0, 40.0f, 0, 47.0f },     { 0, 40.0f, 1, 47.0f },     { 0, 90.0f, 0, 100.0f },
        { 0, 90.0f, 1, 82.0f },     { 1, 150.0f, 0, 180.0f },   { 1, 150.0f, 1, 150.0f },
        { 0, 1500.0f, 0, 1000.0f }, { 0, 1500.0f, 1, 1000.0f }, { 3, 20000.0f, 0, 16000.0f },
        { 0, 0.0f, 0, 22.0f },      { 0, -5.0f, 1, 22.0f },     { 2, 1234.5f, 2, 1234.5f },
        { 3, 20000.0f, 2, 20000.0f },
        // Exact tie between 22 and 33 in log distance: the lower detent stays.
        { 0, std::sqrt (22.0f * 33.0f), 0, 22.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (quarel::snapFrequency (c.band, c.hz, c.step), c.expected) << c.band << " " << c.hz << " " << c.step;
}

TEST (SnapFrequency, HalfStepUsesTheUnionOfAllDetentsInsideTheBand)
{
    const int expectedCounts[] = { 18, 21, 21, 19 };
    for (int band = 0; band < 4; ++band)
    {
        std::set<float> used;
        for (const auto& row : quarel::kFreqDetents)
            for (float d : row)
                used.insert (quarel::snapFrequency (band, d, 1));
        EXPECT_EQ ((int) used.size(), expectedCounts[band]) << band;
    }
}

TEST (GainStep, RoundsHalvesAwayFromZero)
{
    struct Case { float gain; int step; float expected; };
    const Case cases[] = {
        { 2.5f, 2, 3.0f }, { -2.5f, 2, -3.0f }, { 0.25f, 1, 0.5f }, { 1.2f, 3, 2.0f },
        { 0.9f, 3, 0.0f }, { 1.23f, 0, 1.23f }, { 1.23f, 4, 1.23f }, { -0.74f, 1, -0.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (quantiseGainStep (c.gain, c.step), c.expected) << c.gain << " step " << c.step;
}
}
