/*
 * Tests the UI spectrum analyser and panel meters. The analyser takes raw samples through
 * addSamples, counts its frames in frames(), and exposes per-bin levels in dB through binDb;
 * binRange maps a display point to the bins it covers. The tests check how frames are paced, the
 * bin ranges at several rates, robustness to non-finite and huge samples, and the meters'
 * jump-and-fall law. When the real-time probe is linked in, they also check that updating
 * allocates nothing.
 */
#include <gtest/gtest.h>

#include "RtReport.h"
#include "ostival/ui/PanelMeters.h"
#include "ostival/ui/SpectrumAnalyser.h"

#include <cmath>
#include <limits>
#include <vector>

using ostival::ui::PanelMeters;
using ostival::ui::SpectrumAnalyser;

namespace
{
// A sine of the given frequency and amplitude sampled at rate, starting at phase zero.
std::vector<float> sine (double hz, double rate, int count, float amplitude = 1.0f)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}

// True when no bin's dB value is NaN or infinite.
bool allBinsFinite (const SpectrumAnalyser& a)
{
    for (int i = 0; i < SpectrumAnalyser::numBins; ++i)
        if (! std::isfinite (a.binDb (i)))
            return false;
    return true;
}
}

TEST (SpectrumAnalyser, MakesOneFramePerCallOnceAThousandAndTwentyFourSamplesArrived)
{
    SpectrumAnalyser analyser;
    const auto x = sine (1000.0, 48000.0, 20000);

    // Samples beyond one frame do not carry over. After the 10000-sample call, 1023 more make no
    // frame and the 1024th makes the second, so a frame needs 1024 new samples since the last one.
    analyser.addSamples (x.data(), 10000);
    EXPECT_EQ (analyser.frames(), 1) << "a long tick still makes one frame";
    analyser.addSamples (x.data(), 1023);
    EXPECT_EQ (analyser.frames(), 1);
    analyser.addSamples (x.data(), 1);
    EXPECT_EQ (analyser.frames(), 2);
    // Zero samples change nothing.
    analyser.addSamples (x.data(), 0);
    EXPECT_EQ (analyser.frames(), 2);
}

TEST (SpectrumAnalyser, PathPointsTakeTheLoudestOfTheirBins)
{
    // Each row gives a display point, a sample rate, and the first and last bin that point must
    // cover. At 22.05 kHz the Nyquist limit of 11.025 kHz lies below 20 kHz, so the point falls on
    // the last bin.
    const struct { int k; double rate; int lo, hi; } table[] = {
        { 200, 44100.0, 1857, 1922 },   // the 20 kHz point
        { 0, 192000.0, 1, 1 },          // bin 0 is never shown
        { 30, 192000.0, 1, 1 },
        { 200, 48000.0, 1706, 1766 },
        { 200, 0.0, 1706, 1766 },       // no rate yet: as at 48 kHz
        { 200, 22050.0, 2047, 2047 },   // above Nyquist: the last bin
    };
    for (const auto& row : table)
    {
        // binRange spans 20 Hz to 20 kHz and returns the bin pair by value.
        const auto [lo, hi] = SpectrumAnalyser::binRange (row.k, 20.0, 20000.0, row.rate);
        EXPECT_EQ (lo, row.lo) << row.k << " at " << row.rate;
        EXPECT_EQ (hi, row.hi) << row.k << " at " << row.rate;
    }
}

TEST (SpectrumAnalyser, NonFiniteSamplesCountAsSilenceAndHugeOnesReachNoInfinity)
{
    SpectrumAnalyser analyser;
    // 996.09375 Hz is 85 × 48000 / 4096, so the tone lands exactly on bin 85.
    auto x = sine (996.09375, 48000.0, 4096);
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[200] = std::numeric_limits<float>::infinity();
    x[300] = -std::numeric_limits<float>::infinity();
    analyser.addSamples (x.data(), (int) x.size());
    EXPECT_TRUE (allBinsFinite (analyser));
    EXPECT_NEAR (analyser.binDb (85), -48.0f, 0.1f) << "the sine around the bad samples rises 0.6 of the way from the floor";

    // Alternating ±3e38 lies near the float maximum, where squaring or summing overflows float,
    // yet no bin may become infinite.
    std::vector<float> huge (4096, 3.0e38f);
    for (size_t i = 0; i < huge.size(); i += 2)
        huge[i] = -3.0e38f;
    analyser.addSamples (huge.data(), (int) huge.size());
    EXPECT_TRUE (allBinsFinite (analyser));

    const std::vector<float> silence (1024, 0.0f);
    // Eighty silent frames must bring every bin below -119 dB, so earlier loud frames fade out
    // rather than stay.
    for (int frame = 0; frame < 80; ++frame)
        analyser.addSamples (silence.data(), (int) silence.size());
    for (int i = 0; i < SpectrumAnalyser::numBins; ++i)
        ASSERT_LT (analyser.binDb (i), -119.0f) << "bin " << i << " after silence";
}

TEST (PanelMeters, JumpToAPeakAndFallAtMostPointSixPerSecond)
{
    // The table fits a mapping of 1 + dB / 60, clamped to 0..1. A peak of 0.5 is -6.02 dB, giving
    // 0.89966; 0.001 is -60 dB, giving 0. Peaks above 1 give 1, NaN gives 0 and infinity gives 1.
    const struct { float peak, level; } table[] = {
        { 0.5f, 0.89966f }, { 1.0f, 1.0f }, { 4.0f, 1.0f }, { 0.001f, 0.0f }, { 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::infinity(), 1.0f },
    };
    for (const auto& row : table)
        EXPECT_NEAR (PanelMeters::levelOf (row.peak), row.level, 1.0e-5) << row.peak;

    PanelMeters meters;
    // update takes four peaks and the elapsed seconds; a zero-second first call jumps straight to
    // the peaks.
    meters.update ({ 1.0f, 0.5f, 0.0f, 1.0f }, 0.0);
    meters.update ({ 0.0f, 0.0f, 0.0f, 0.5f }, 0.1);
    // 0.1 s at 0.6 per second falls 0.06: 1 becomes 0.94, and 0.89966 becomes 0.83966.
    EXPECT_NEAR (meters.level (0), 0.94f, 1.0e-6);
    EXPECT_NEAR (meters.level (1), 0.89966f - 0.06f, 1.0e-5);
    EXPECT_EQ (meters.level (2), 0.0f);
    EXPECT_NEAR (meters.level (3), 0.94f, 1.0e-6) << "a lower peak does not stop the fall early";
    // levelOf(0.9) is about 0.985, which is above the meter's 0.94, so the meter moves to the new
    // peak's level.
    meters.update ({ 0.0f, 0.0f, 0.0f, 0.9f }, 0.1);
    EXPECT_NEAR (meters.level (3), PanelMeters::levelOf (0.9f), 1.0e-6) << "the fall stops at the new peak";
}

TEST (SpectrumAnalyser, UpdatingAllocatesNothing)
{
    if (! rtprobe::isActive())
        GTEST_SKIP() << "the real-time probe is not linked in this build";

    SpectrumAnalyser analyser;
    PanelMeters meters;
    const auto x = sine (440.0, 48000.0, 16384);
    // Counts are cleared first, so only the four ticks below are measured.
    rtprobe::reset();
    {
        rtprobe::AudioScope scope;
        for (int tick = 0; tick < 4; ++tick)
        {
            // 16384 samples, then 1600 per tick; each call holds at least 1024 samples, so each
            // makes exactly one frame, four in all.
            analyser.addSamples (x.data(), tick == 0 ? 16384 : 1600);
            meters.update ({ 0.5f, 0.5f, 0.25f, 0.25f }, 1.0 / 30.0);
        }
    }
    EXPECT_EQ (rtprobe::totalCount(), 0) << rtprobe::describe (rtprobe::analyse());
    EXPECT_EQ (analyser.frames(), 4);
}
