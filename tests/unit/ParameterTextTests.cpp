/*
 * Checks the plug-in's parameter texts in both directions through a real processor: values to host
 * text, typed text back to values, frequencies in every notation including the faceplate's 1K5
 * style, and the stepped filter positions' labels. It also covers the helpers for fixed-point
 * formatting, frequency detent snapping and gain-step quantising. The fixture builds a processor
 * for each test and looks parameters up by id. Every table case goes through the parameter's
 * normalised range, so the range's own mapping is tested along with the text.
 */
#include <gtest/gtest.h>

#include <set>

#include "editor/GainStep.h"
#include "ostival/ui/PanelDrawing.h"
#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

namespace
{
// A value in the parameter's plain units, paired with its text; the two text tests read the table
// in opposite directions.
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

class ParameterTexts : public ::testing::Test
{
protected:
    // Built fresh by the fixture for every test, so no case sees another test's settings.
    QuarelProcessor processor;

    // Looks the parameter up by id in the processor's parameter tree.
    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }
};

TEST_F (ParameterTexts, ValueToText)
{
    // A frequency picks its unit before it is rounded, so 999.6 Hz reads 1000 Hz rather than 1.00
    // kHz. From 1 kHz up, the text keeps two decimals even at 12 kHz. Gain 0.25 reads +0.2. The
    // filter positions, mode, step, oversampling and iron read as their names.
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
        // getText takes a normalised value, so each plain value passes through convertTo0to1
        // first; 64 is the longest text allowed.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 64), juce::String (c.text)) << c.id << " " << c.value;
    }
}

TEST_F (ParameterTexts, TextToValue)
{
    // Missing units, stray spaces and a kHz in any letter case are all accepted. Text without a
    // number, such as loud, reads as 0.
    const TextCase cases[] = {
        { "a1Gain", 3.5f, "+3.5 dB" }, { "a1Gain", -6.0f, "-6" },   { "a1Gain", 0.0f, "loud" },
        { "level", 1.5f, " 1.5dB" },   { "mix", 42.0f, "42 %" },    { "a1Bw", 7.5f, "7.5" },
        { "a3Freq", 1200.0f, "1.2k" }, { "a3Freq", 1200.0f, "1.2 kHz" }, { "a3Freq", 1200.0f, "1.2 KHZ" },
        { "a2Freq", 800.0f, "800 Hz" }, { "a4Freq", 16000.0f, "  16K  " },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // The expected value is snapped to the range's legal values because the parameter itself
        // snaps whatever it parses; 1e-2 allows for the round trip through 0 to 1.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), p.getNormalisableRange().snapToLegalValue (c.value), 1e-2f)
            << c.id << " '" << c.text << "'";
    }
}

TEST_F (ParameterTexts, FrequencyTextsInEveryNotation)
{
    // The faceplate's scales print 1K5 and 8K2: the digits after the "k" are the decimals. Texts with
    // nothing after the "k" read as they always did, and a text without a number gives 0 Hz, which the
    // range takes to the band's lowest frequency.
    const struct { const char* text; float hz; } cases[] = {
        { "1k5", 1500.0f },     { "1K5", 1500.0f },     { "8K2", 8200.0f },      { "27K", 27000.0f },
        { "1.2k", 1200.0f },    { "1.2 kHz", 1200.0f }, { "1.2 KHZ", 1200.0f },  { "800 Hz", 800.0f },
        { "800", 800.0f },      { "garbage", 560.0f },  { " 2K7 ", 2700.0f },    { "3k9 Hz", 3900.0f },
        { "1k55", 1550.0f },    { "12K", 12000.0f },    { "1.20 kHz", 1200.0f }, { "1.2k5", 1200.0f },
        { "k5", 560.0f },       { "", 560.0f },
    };
    auto& air = param ("a4Freq"); // 560 Hz to 27 kHz: every case lies inside its range
    // 1.2k5 reads 1200, because a decimal point before the k leaves the trailing digit with no
    // effect. 1k55 gives 1550, and k5, having no digit before the k, counts as no number.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (air.convertFrom0to1 (air.getValueForText (c.text)), c.hz) << "'" << c.text << "'";
    // The 560 Hz above comes from the range's lowest value, not from the parser.
    EXPECT_FLOAT_EQ (quarel::parseHz ("garbage"), 0.0f);
}

TEST_F (ParameterTexts, EveryFrequencyTheFaceplatePrintsReadsBack)
{
    // The FREQ scales' labels and the host's own texts, typed back into the band's parameter.
    for (int band = 0; band < 4; ++band)
        for (const auto hz : quarel::kFreqDetents[band])
        {
            auto& p = param (quarel::bandParamId (0, band, ParamIds::kindFreq).toRawUTF8());
            const auto value = p.convertTo0to1 (hz);
            // Each detent is typed back both as its scale label and as the host's text, and must
            // read within ten parts per million of that detent.
            for (const auto& text : { ostival::ui::knobFrequencyLabel (hz), p.getText (value, 64) })
                EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (text)), hz, hz * 1e-5f) << "band " << band << " '" << text << "'";
        }
}

TEST_F (ParameterTexts, FilterPositionsFromTheirNamesAndTheFaceplatesLabels)
{
    // A position's text without its unit reads as that position (7.5 for 7.5 kHz); a text that names no
    // position reads as Off, as it always has.
    const struct { const char* id; const char* text; int index; } cases[] = {
        { "lpfA", "7K5", 6 },      { "lpfA", "7.5 kHz", 6 }, { "lpfA", "7.5 KHZ", 6 }, { "lpfB", "40K", 1 },
        { "lpfA", "27k", 2 },      { "lpfA", "18K", 3 },     { "lpfA", "12K", 4 },     { "lpfA", "9K", 5 },
        { "lpfA", "6K", 7 },       { "lpfA", "6000", 7 },    { "lpfA", "OFF", 0 },     { "lpfA", "7k", 0 },
        { "lpfA", "garbage", 0 },  { "hpfA", "39", 4 },      { "hpfB", "39 Hz", 4 },   { "hpfA", "12", 1 },
        { "hpfA", "220", 7 },      { "hpfA", " 120 hz ", 6 }, { "hpfA", "Off", 0 },    { "hpfA", "40", 0 },
        { "hpfA", "garbage", 0 },  { "lpfA", "7.5", 6 },     { "lpfB", "40", 1 },      { "lpfA", "7500 Hz", 6 },
        { "lpfA", "9 KHZ", 5 },
    };
    // The plain value is a position index. 7k names no position, so it reads Off, and 40 is Off
    // for the high-pass filter but 40K for the low-pass.
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (juce::roundToInt (p.convertFrom0to1 (p.getValueForText (c.text))), c.index) << c.id << " '" << c.text << "'";
    }

    // Every label of the two scales, and every position's own name, reads back to its position.
    const char* const hpfLabels[] = { "OFF", "12", "16", "22", "39", "68", "120", "220" };
    const char* const lpfLabels[] = { "OFF", "40K", "27K", "18K", "12K", "9K", "7K5", "6K" };
    // The labels are listed in position order, so index i is also the expected position. Each
    // position's own host text must round-trip too.
    for (int i = 0; i < 8; ++i)
    {
        auto& hpf = param ("hpfA");
        auto& lpf = param ("lpfB");
        // Parses the text and rounds the plain result to a position index.
        const auto at = [] (juce::RangedAudioParameter& p, const juce::String& text)
        { return juce::roundToInt (p.convertFrom0to1 (p.getValueForText (text))); };
        EXPECT_EQ (at (hpf, hpfLabels[i]), i);
        EXPECT_EQ (at (lpf, lpfLabels[i]), i);
        EXPECT_EQ (at (hpf, hpf.getText (hpf.convertTo0to1 ((float) i), 64)), i);
        EXPECT_EQ (at (lpf, lpf.getText (lpf.convertTo0to1 ((float) i), 64)), i);
    }
}

// Arguments, as the cases use them: a count of the last decimal place, the number of decimals, and
// whether to show a plus. The sign is chosen after rounding, so a zero shows no sign.
TEST (FormatFixed, SignComesFromTheRoundedValue)
{
    EXPECT_EQ (quarel::formatFixed (-5, 1, true), "-0.5");
    EXPECT_EQ (quarel::formatFixed (0, 1, true), "0.0");
    EXPECT_EQ (quarel::formatFixed (7, 2, false), "0.07");
    EXPECT_EQ (quarel::formatFixed (1234, 0, true), "+1234");
}

TEST (SnapFrequency, DetentsPerStepMode)
{
    // Steps 0 and 1 snap to detents, while step 2 leaves the frequency unchanged. At 90 Hz step 0
    // gives 100 and step 1 gives 82, because half steps offer more detents. Zero and negative
    // inputs go to the band's lowest detent.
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

// Snapping every detent of every band in half-step mode must give exactly as many distinct values
// as there are detents, across all bands, lying inside the band.
TEST (SnapFrequency, HalfStepUsesTheUnionOfAllDetentsInsideTheBand)
{
    const int expectedCounts[] = { 18, 21, 21, 19 };
    for (int band = 0; band < 4; ++band)
    {
        // A std::set dedups on exact float equality, so two detents that snap to the same value
        // are counted once.
        std::set<float> used;
        for (const auto& row : quarel::kFreqDetents)
            for (float d : row)
                used.insert (quarel::snapFrequency (band, d, 1));
        EXPECT_EQ ((int) used.size(), expectedCounts[band]) << band;
    }
}

// The cases imply grids of 0.5 for step 1, 1 for step 2 and 2 for step 3, with steps 0 and 4
// leaving the gain alone. Ties round away from zero: 2.5 gives 3 and -2.5 gives -3.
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
