#include <gtest/gtest.h>

#include "ManualFigures.h"
#include "../../tools/manual/DeltaTrace.h"
#include "TestPaths.h"

#include <vector>

// The manual quotes what DELTA leaves in LINEAR with the EQ doing nothing (figures.txt: measured at OS 1x, the noise
// at 44.1 kHz), and says where it holds: the levels near the top of the band at every OS within 3 dB, the noise at
// 48 kHz as at 44.1 kHz, more than 90 dB down below 19 kHz (40 kHz at 96 kHz), none at 96 kHz with OS 1x, and none
// in NATURAL. Each is played here through the real processor.
namespace
{
constexpr double silentDbfs = -100.0;   // pink noise at -20 dBFS leaves nothing a meter shows
}

TEST (ManualDeltaFigures, QuotedTraceHoldsAtEveryOversamplingAndRateTheManualNames)
{
    const auto traces = quotedLevels ("delta-linear-");
    ASSERT_GE (traces.size(), 9u) << "figures.txt holds no DELTA figures: " << testpaths::manualFigures();

    for (const auto& t : traces)
    {
        SCOPED_TRACE (t.key);
        if (t.hz == 0.0)
        {
            EXPECT_NEAR (deltatrace::pinkNoiseDbfs (48000.0, t.os, true), t.level, 1.0) << "48 kHz as 44.1 kHz";
        }
        else if (t.rate < 88000.0)
        {
            for (const int os : { 1, 2 })
                EXPECT_NEAR (deltatrace::sineDb (t.rate, os, true, t.hz), t.level, 3.0) << "OS index " << os;
        }
    }
}

TEST (ManualDeltaFigures, FarDownInTheAudioBandAndSilentWhereTheManualSaysSo)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int os : { 0, 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, OS index " + juce::String (os));
            for (const double hz : { 1000.0, 19000.0, rate > 88000.0 ? 40000.0 : 10000.0 })
                EXPECT_LE (deltatrace::sineDb (rate, os, true, hz), -90.0) << hz << " Hz";
            EXPECT_LE (deltatrace::pinkNoiseDbfs (rate, os, false), silentDbfs) << "NATURAL";
        }
    EXPECT_LE (deltatrace::pinkNoiseDbfs (96000.0, 0, true), silentDbfs) << "LINEAR at 96 kHz, OS 1x";
}
