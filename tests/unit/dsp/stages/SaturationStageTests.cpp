/*
 * Tests the saturation stages and the soft clipper. StageRig prepares a SaturationStages at a 48
 * kHz host rate and a 96 kHz design rate, feeds it a sine in 128-sample sub-blocks, and keeps the
 * last half second of channel 0. bin() and levelDb() then read single harmonic levels from that
 * tail. The tests check the clipper's limits and slope, that drive 0 passes the input unchanged,
 * and that the iron modes add only odd harmonics and only in the bass. They also check that
 * latency grows with oversampling, how drive glides and clamps, and that the paired lane path
 * matches the one-lane path exactly.
 */
#include <gtest/gtest.h>

#include "dsp/stages/SaturationStages.h"
#include "dsp/stages/SoftClip.h"

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr double designRate = 96000.0;
constexpr int subBlock = 128;

// One DFT bin, scaled by 2/N so that a sine with whole periods in x reads as its amplitude. For
// example, 40 Hz over 48000 samples at 96 kHz is 20 periods, so a 0.5 sine gives 0.5.
std::complex<double> bin (const std::vector<double>& x, double cyclesPerSample)
{
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -2.0 * M_PI * cyclesPerSample * (double) i);
    return sum * (2.0 / (double) x.size());
}

// Runs a sine through one stage set at the design rate and measures the last half second.
class StageRig
{
public:
    // Passing true to smoothDrive sets the drive at once instead of gliding. The glide test shows
    // this, since a true call there lands immediately, clamped.
    StageRig (int os, double drive, int iron)
    {
        stages.prepare (hostRate, designRate, subBlock);
        stages.smoothDrive (drive, true);
        stages.switchOversampling (os);
        stages.design (iron);
        work.setSize (4, subBlock);
    }

    std::vector<double> run (double frequency, double amplitude, bool isDrive, double seconds = 1.5)
    {
        // With 1.5 s this is 144000 samples, an exact 1125 sub-blocks. The first second lets the
        // filters and the drive settle, and only the last 48000 samples are measured.
        const int total = (int) (seconds * designRate);
        const int kept = (int) (0.5 * designRate);
        std::vector<double> out;
        for (int start = 0; start < total; start += subBlock)
        {
            for (int i = 0; i < subBlock; ++i)
            {
                // The phase comes from the absolute sample index, so the sine runs on without a
                // jump across sub-blocks. All four channels carry it, but only channel 0 is read
                // back.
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
    // The frequency is divided by the design rate to give cycles per sample, because run()
    // produces samples at that rate.
    return 20.0 * std::log10 (std::abs (bin (x, frequency / designRate)));
}

TEST (SoftClip, MeetsItsLimitsAndBiasPoint)
{
    EXPECT_DOUBLE_EQ (quarel::softClip (3.0), 1.0);
    EXPECT_DOUBLE_EQ (quarel::softClip (-3.0), -1.0);
    EXPECT_DOUBLE_EQ (quarel::softClip (7.0), 1.0);
    EXPECT_DOUBLE_EQ (quarel::softClip (0.0), 0.0);
    EXPECT_NEAR (quarel::softClip (0.35), 0.3377946801885953, 1e-15);
    // A central difference around zero: the clipper must have unity slope for small signals.
    EXPECT_NEAR ((quarel::softClip (1e-6) - quarel::softClip (-1e-6)) / 2e-6, 1.0, 1e-9);
}

TEST (DriveStage, DriveZeroIsInactiveAndPassesTheSignal)
{
    StageRig rig (0, 0.0, quarel::IronStage::clean);
    EXPECT_FALSE (rig.stages.isDriveActive());
    // At 0.5 s, total equals kept, so every sample is kept and out[i] lines up with input sample
    // i. The exact comparison below therefore also proves there is no delay.
    const auto out = rig.run (1000.0, 0.5, true, 0.5);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ ((float) out[i], (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) i / designRate)));
}

TEST (IronStage, SaturatesOddOrdersAtLowFrequenciesOnly)
{
    for (int mode : { (int) quarel::IronStage::iron, (int) quarel::IronStage::hot })
    {
        SCOPED_TRACE (mode);
        StageRig low (0, 10.0, mode);
        const auto bass = low.run (40.0, 0.5, false);
        const double h1 = levelDb (bass, 40.0);
        // The third harmonic must sit within 40 dB of the fundamental.
        EXPECT_GT (levelDb (bass, 120.0) - h1, -40.0) << "third harmonic of a loud bass note";
        // The second harmonic must sit at least 40 dB below the third, so even orders stay absent.
        EXPECT_LT (levelDb (bass, 80.0) - h1, levelDb (bass, 120.0) - h1 - 40.0) << "the saturation is symmetric";

        StageRig mid (0, 10.0, mode);
        const auto tone = mid.run (1000.0, 0.5, false);
        // At 1 kHz the same drive must leave the third harmonic below -60 dB.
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
    // With no oversampling there is no oversampler delay to report.
    EXPECT_EQ (stages.getLatency (0), 0.0f);
    EXPECT_GT (stages.getLatency (1), 0.0f);
    EXPECT_GT (stages.getLatency (2), stages.getLatency (1));
}

TEST (SaturationStages, DriveGlidesOverTwentyMilliseconds)
{
    quarel::SaturationStages stages;
    stages.prepare (hostRate, designRate, subBlock);
    stages.smoothDrive (0.0, true);
    // The test expects each call to advance the glide by 64 host-rate samples. That makes 15 calls
    // span 20 ms, where a one-pole glide reaches 1 - 1/e of the target, about 6.32.
    const int subBlocksIn20ms = (int) std::round (0.02 * hostRate / 64.0);
    for (int i = 0; i < subBlocksIn20ms; ++i)
        stages.smoothDrive (10.0, false);
    EXPECT_NEAR (stages.getSmoothedDrive(), 10.0 * (1.0 - std::exp (-1.0)), 0.1);
    for (int i = 0; i < 400; ++i)
        stages.smoothDrive (10.0, false);
    // After 400 more calls the value must equal 10 exactly, not merely come close.
    EXPECT_EQ (stages.getSmoothedDrive(), 10.0) << "lands exactly on the target";
    stages.smoothDrive (42.0, true);
    EXPECT_EQ (stages.getSmoothedDrive(), 10.0) << "clamped";
}
}

// Both lanes run together in one vector stream; every sample must equal the one-lane path exactly,
// including inputs beyond the clipper's knees.
TEST (SaturationStages, LanePairEqualsOneLaneAtATime)
{
    const int modes[] = { quarel::IronStage::clean, quarel::IronStage::iron, quarel::IronStage::hot };
    juce::Random random (3);
    for (const double drive : { 0.0, 3.0, 10.0 })
        for (const int mode : modes)
        {
            SCOPED_TRACE (juce::String (drive) + " " + juce::String (mode));
            // Entries 0 and 1 are the one-lane reference and entries 2 and 3 the pair. State
            // carries over all 20 blocks, so filter memory is compared too.
            quarel::DriveStage drives[4];
            quarel::IronStage irons[4];
            for (int k = 0; k < 4; ++k)
            {
                drives[k].prepare (designRate);
                drives[k].design (drive);
                irons[k].prepare (designRate);
                irons[k].design (mode, drive);
            }
            for (int block = 0; block < 20; ++block)
            {
                std::vector<float> left (333), right (333);
                for (size_t i = 0; i < left.size(); ++i)
                {
                    // Left spans ±4, past softClip's saturation at 3. Right stays within ±0.25, in
                    // the near-linear part.
                    left[i] = 8.0f * (random.nextFloat() - 0.5f);
                    right[i] = 0.5f * (random.nextFloat() - 0.5f);
                }
                // The pair works in place, so it gets copies and the originals stay free for the
                // reference path.
                auto pairLeft = left, pairRight = right;
                quarel::DriveStage::processPair (drives[2], drives[3], pairLeft.data(), pairRight.data(), (int) left.size());
                quarel::IronStage::processPair (irons[2], irons[3], pairLeft.data(), pairRight.data(), (int) left.size());
                for (size_t i = 0; i < left.size(); ++i)
                {
                    // ASSERT_EQ demands bit-identical floats, not a tolerance.
                    ASSERT_EQ (irons[0].processSample (drives[0].processSample (left[i])), pairLeft[i]) << i;
                    ASSERT_EQ (irons[1].processSample (drives[1].processSample (right[i])), pairRight[i]) << i;
                }
            }
        }
}
