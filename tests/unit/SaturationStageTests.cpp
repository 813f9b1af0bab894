/*
 * Tests the soft clipper and quarel::SaturationStages: drive harmonics, iron-stage response and
 * saturation, oversampling latency and drive smoothing. StageRig prepares a stage set and feeds a
 * sine through it in sub-blocks at the design rate. It keeps the last half second of channel 0.
 * bin and levelDb read one frequency's amplitude from that tail by a direct DFT. expectedHarmonics
 * builds the drive stage's expected spectrum from its own copy of the clipper and drive law.
 */
#include <gtest/gtest.h>

#include "dsp/SaturationStages.h"
#include "dsp/SoftClip.h"

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// The stages are prepared for a 48 kHz host but designed at 96 kHz; the rig makes and reads its
// signals at designRate.
constexpr double hostRate = 48000.0;
constexpr double designRate = 96000.0;
constexpr int subBlock = 128;

// The clipper and the drive law written out independently of the product code.
double clipper (double x)
{
    // Beyond ±3 the output holds at ±1. At x = 3 the rational part gives 3·36/108 = 1, so the
    // pieces join, and its slope at 0 is 27/27 = 1.
    if (std::abs (x) > 3.0)
        return x > 0.0 ? 1.0 : -1.0;
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

// Scaling by 2/N makes a sine of amplitude A read as A when the window holds whole cycles: 1 kHz
// over the rig's 48000 kept samples at 96 kHz is 500 cycles, and 40 Hz is 20.
std::complex<double> bin (const std::vector<double>& x, double cyclesPerSample)
{
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -2.0 * M_PI * cyclesPerSample * (double) i);
    return sum * (2.0 / (double) x.size());
}

struct Harmonics
{
    // dc is always returned as 0; the fundamental change is in dB against the input amplitude, and
    // h2 and h3 are in dB against the fundamental.
    double fundamentalChangeDb, h2Dbc, h3Dbc, dc;
};

// One cycle of the static drive curve with its DC removed, as the 2 Hz tracker leaves it.
Harmonics expectedHarmonics (double amplitude, double drive)
{
    // c is the wet share and gain the curve's input gain: drive 10 gives c = 1 and gain 3.2; drive
    // 5 gives 0.25 and 0.95; drive 3 gives 0.09 and 0.47.
    const double c = std::pow (std::min (drive / 10.0, 1.0), 2.0);
    const double gain = 3.0 * c + 0.2;
    // The numerical slope at the 0.35 bias point, with the bias subtracted, lets wet match dry at
    // small levels before c blends them.
    const double slope = (clipper (0.350001) - clipper (0.349999)) / 0.000002;
    const double bias = clipper (0.35);
    const int n = 4096;
    std::vector<double> wet (n), dry (n), out (n);
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
    {
        dry[(size_t) i] = amplitude * std::sin (2.0 * M_PI * i / n);
        wet[(size_t) i] = (clipper (gain * dry[(size_t) i] + 0.35) - bias) / (slope * gain);
        mean += wet[(size_t) i] / n;
    }
    // Subtracting the cycle's mean removes the DC that the biased curve leaves.
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = dry[(size_t) i] + (wet[(size_t) i] - mean - dry[(size_t) i]) * c;

    const double h1 = std::abs (bin (out, 1.0 / n)), h2 = std::abs (bin (out, 2.0 / n)), h3 = std::abs (bin (out, 3.0 / n));
    return { 20.0 * std::log10 (h1 / amplitude), 20.0 * std::log10 (h2 / h1), 20.0 * std::log10 (h3 / h1), 0.0 };
}

// Runs a sine through one stage set at the design rate and measures the last half second.
class StageRig
{
public:
    StageRig (int os, double drive, int iron)
    {
        // The rig runs smoothDrive with true before choosing oversampling and designing the iron
        // character. All four work channels get the same sample, and only channel 0 is read back.
        stages.prepare (hostRate, designRate, subBlock);
        stages.smoothDrive (drive, true);
        stages.switchOversampling (os);
        stages.design (iron);
        work.setSize (4, subBlock);
    }

    std::vector<double> run (double frequency, double amplitude, bool isDrive, double seconds = 1.5)
    {
        // The first second lets filters and the DC tracker settle; only the last 0.5 s, 48000
        // samples, is kept. With seconds = 0.5 every sample is kept from index 0.
        const int total = (int) (seconds * designRate);
        const int kept = (int) (0.5 * designRate);
        std::vector<double> out;
        for (int start = 0; start < total; start += subBlock)
        {
            for (int i = 0; i < subBlock; ++i)
            {
                // The phase comes from the absolute index start + i, so the sine runs on unbroken
                // across sub-blocks.
                const auto x = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (start + i) / designRate));
                for (int c = 0; c < 4; ++c)
                    work.setSample (c, i, x);
            }
            juce::dsp::AudioBlock<float> block (work);
            stages.process (block, 2, isDrive);
            for (int i = 0; i < subBlock; ++i)
                if (start + i >= total - kept)
                    out.push_back (work.getSample (0, i));
        }
        return out;
    }

    quarel::SaturationStages stages;
    juce::AudioBuffer<float> work;
};

double levelDb (const std::vector<double>& x, double frequency)
{
    return 20.0 * std::log10 (std::abs (bin (x, frequency / designRate)));
}

double mean (const std::vector<double>& x)
{
    double sum = 0.0;
    for (auto v : x)
        sum += v;
    return sum / (double) x.size();
}

TEST (SoftClip, MeetsItsLimitsAndBiasPoint)
{
    EXPECT_DOUBLE_EQ (quarel::softClip (3.0), 1.0);
    EXPECT_DOUBLE_EQ (quarel::softClip (-3.0), -1.0);
    EXPECT_DOUBLE_EQ (quarel::softClip (7.0), 1.0);
    EXPECT_DOUBLE_EQ (quarel::softClip (0.0), 0.0);
    // 0.35·27.1225/28.1025 ≈ 0.337795, the bias point the drive law uses; the last check asks for
    // unit slope at zero.
    EXPECT_NEAR (quarel::softClip (0.35), 0.3377946801885953, 1e-15);
    EXPECT_NEAR ((quarel::softClip (1e-6) - quarel::softClip (-1e-6)) / 2e-6, 1.0, 1e-9);
}

TEST (DriveStage, HarmonicsFollowTheDriveLawAtEveryOversampling)
{
    for (int os = 0; os < 3; ++os)
        for (double levelDbfs : { -20.0, -10.0, 0.0 })
            for (double drive : { 10.0, 5.0, 3.0 })
            {
                SCOPED_TRACE (testing::Message() << "os " << os << ", " << levelDbfs << " dBFS, drive " << drive);
                const double amplitude = std::pow (10.0, levelDbfs / 20.0);
                StageRig rig (os, drive, quarel::IronStage::clean);
                const auto out = rig.run (1000.0, amplitude, true);
                const auto expected = expectedHarmonics (amplitude, drive);

                const double h1 = levelDb (out, 1000.0);
                EXPECT_NEAR (h1 - 20.0 * std::log10 (amplitude), expected.fundamentalChangeDb, 0.5);
                EXPECT_NEAR (levelDb (out, 2000.0) - h1, expected.h2Dbc, 0.5);
                EXPECT_NEAR (levelDb (out, 3000.0) - h1, expected.h3Dbc, 0.5);
                // The DC check is relative to amplitude: at −20 dBFS the mean must stay within
                // 1e-5.
                EXPECT_NEAR (mean (out), 0.0, 1e-4 * amplitude) << "the bias must not leave DC behind";
            }
}

TEST (DriveStage, DriveZeroIsInactiveAndPassesTheSignal)
{
    StageRig rig (0, 0.0, quarel::IronStage::clean);
    EXPECT_FALSE (rig.stages.isDriveActive());
    // With 0.5 s every sample is kept, so index i is also the sample's absolute index and the
    // output must equal the input sine exactly at float precision.
    const auto out = rig.run (1000.0, 0.5, true, 0.5);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ ((float) out[i], (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) i / designRate)));
}

TEST (IronStage, CharactersBumpTheLowEndAndLeaveOneKilohertz)
{
    struct Case
    {
        int mode;
        double bumpHz, bumpDb;
    };
    // The bump sits at the character's peak, less the sub-sonic high-pass's share.
    for (const auto& c : { Case { quarel::IronStage::iron, 38.0, 0.3 - 10.0 * std::log10 (1.0 + std::pow (3.0 / 38.0, 2.0)) },
                           Case { quarel::IronStage::hot, 32.0, 0.45 - 10.0 * std::log10 (1.0 + std::pow (4.5 / 32.0, 2.0)) } })
    {
        SCOPED_TRACE (c.mode);
        const double amplitude = 0.25;
        auto response = [&] (double frequency)
        {
            StageRig rig (0, 0.0, c.mode);
            return levelDb (rig.run (frequency, amplitude, false), frequency) - 20.0 * std::log10 (amplitude);
        };
        EXPECT_NEAR (response (c.bumpHz), c.bumpDb, 0.03);
        EXPECT_LT (response (200.0), 0.1);
        EXPECT_LT (response (10.0), c.bumpDb - 0.2);
        EXPECT_NEAR (response (1000.0), 0.0, 0.01);
    }
}

TEST (IronStage, SaturatesOddOrdersAtLowFrequenciesOnly)
{
    for (int mode : { (int) quarel::IronStage::iron, (int) quarel::IronStage::hot })
    {
        SCOPED_TRACE (mode);
        StageRig low (0, 10.0, mode);
        const auto bass = low.run (40.0, 0.5, false);
        const double h1 = levelDb (bass, 40.0);
        // A 40 Hz note at 0.5 must show a third harmonic above −40 dBc, with the second harmonic
        // at least 40 dB below the third; a 1 kHz tone must keep its third below −60 dBc.
        EXPECT_GT (levelDb (bass, 120.0) - h1, -40.0) << "third harmonic of a loud bass note";
        EXPECT_LT (levelDb (bass, 80.0) - h1, levelDb (bass, 120.0) - h1 - 40.0) << "the saturation is symmetric";

        StageRig mid (0, 10.0, mode);
        const auto tone = mid.run (1000.0, 0.5, false);
        EXPECT_LT (levelDb (tone, 3000.0) - levelDb (tone, 1000.0), -60.0);
    }

    StageRig iron (0, 10.0, quarel::IronStage::iron), hot (0, 10.0, quarel::IronStage::hot);
    const auto a = iron.run (40.0, 0.5, false), b = hot.run (40.0, 0.5, false);
    EXPECT_GT (levelDb (b, 120.0) - levelDb (b, 40.0), levelDb (a, 120.0) - levelDb (a, 40.0)) << "Hot saturates harder";
}

TEST (SaturationStages, LatencyComesFromTheOversamplersOfTheChoice)
{
    quarel::SaturationStages stages;
    stages.prepare (hostRate, designRate, subBlock);
    EXPECT_EQ (stages.getLatency (0), 0.0f);
    EXPECT_GT (stages.getLatency (1), 0.0f);
    EXPECT_GT (stages.getLatency (2), stages.getLatency (1));
}

TEST (SaturationStages, DriveGlidesOverTwentyMilliseconds)
{
    quarel::SaturationStages stages;
    stages.prepare (hostRate, designRate, subBlock);
    stages.smoothDrive (0.0, true);
    // Counting one call per 64 host samples, 15 calls make 20 ms; the test expects one time
    // constant, 10·(1 − e⁻¹) ≈ 6.32, within 0.1.
    const int subBlocksIn20ms = (int) std::round (0.02 * hostRate / 64.0);
    for (int i = 0; i < subBlocksIn20ms; ++i)
        stages.smoothDrive (10.0, false);
    EXPECT_NEAR (stages.getSmoothedDrive(), 10.0 * (1.0 - std::exp (-1.0)), 0.1);
    for (int i = 0; i < 400; ++i)
        stages.smoothDrive (10.0, false);
    EXPECT_EQ (stages.getSmoothedDrive(), 10.0) << "lands exactly on the target";
    stages.smoothDrive (42.0, true);
    EXPECT_EQ (stages.getSmoothedDrive(), 10.0) << "clamped";
}
}
