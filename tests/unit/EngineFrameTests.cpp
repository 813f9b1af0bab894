/*
 * Checks the processor's frame around its EQ: neutral settings above 88 kHz pass audio bit for bit
 * with no latency, the bypass path at 48 kHz honours the reported latency, and level and bypass
 * changes ramp over 20 ms. Each test builds a ProcessorRig at one rate, runs a test signal through
 * it in host blocks, optionally changing a parameter at a block, and compares output samples with
 * the input.
 */
#include <gtest/gtest.h>

#include "ProcessorRig.h"

namespace
{
TEST (EngineFrame, NeutralSettingsAreBitTransparentWithoutOversampling)
{
    for (const double rate : { 88200.0, 96000.0, 192000.0 })
    {
        ProcessorRig rig (rate);
        rig.setNeutral();
        EXPECT_EQ (rig.processor.getLatencySamples(), 0) << rate;

        const auto input = signals::noise (3000);
        const auto output = rig.run (input, 512);
        EXPECT_EQ (signals::largestDifference (input, output), 0.0f) << rate;
    }
}

TEST (EngineFrame, OversamplerLatencyIsReportedAndBypassStaysAligned)
{
    ProcessorRig rig (48000.0, 256);
    const int latency = rig.processor.getLatencySamples();
    ASSERT_GT (latency, 0) << "the EQ runs at twice 48 kHz behind a polyphase IIR oversampler";

    // The host's bypass path delays by the same latency, continuing one ring with processBlock.
    juce::AudioBuffer<float> impulse (2, 256);
    impulse.clear();
    impulse.setSample (0, 10, 1.0f);
    impulse.setSample (1, 20, -1.0f);
    juce::MidiBuffer midi;
    // Delays in place: the impulses at 10 and 20 come back latency samples later, with sign and
    // size unchanged.
    rig.processor.processBlockBypassed (impulse, midi);
    EXPECT_EQ (impulse.getSample (0, 10 + latency), 1.0f);
    EXPECT_EQ (impulse.getSample (1, 20 + latency), -1.0f);
    // The largest sample is exactly 1, so the delay adds no gain.
    EXPECT_FLOAT_EQ (impulse.getMagnitude (0, 256), 1.0f);
}

TEST (EngineFrame, LevelRampsExponentiallyOverTwentyMillisecondsForAnyHostBlock)
{
    // 96 kHz: no EQ oversampler, so output / input is the level gain alone.
    constexpr double rate = 96000.0;
    // 1088 is 17 x 64, a sub-block boundary that neither 100 nor 512 divides.
    constexpr int changeAt = 1088;
    const int rampSamples = (int) (0.02 * rate);
    const float target = std::pow (10.0f, 12.0f / 20.0f);

    for (const int blockSize : { 1, 16, 100, 512 })
    {
        ProcessorRig rig (rate);
        rig.setNeutral();
        const auto input = signals::constant (0.1f, 4096);
        const auto output = rig.run (input, blockSize, [&] (int first) {
            if (first <= changeAt && changeAt < first + blockSize)
                rig.set ("level", 12.0f);
        });

        // Settings arrive with the host's block and apply from the next sub-block boundary in it.
        const int blockStart = changeAt / blockSize * blockSize;
        const int applied = (blockStart + 63) / 64 * 64;
        auto gainAt = [&] (int i) { return output.getSample (0, i) / input.getSample (0, i); };
        EXPECT_FLOAT_EQ (gainAt (applied - 1), 1.0f) << blockSize;
        EXPECT_GT (gainAt (applied), 1.0f) << blockSize;
        // The square root of the target is +6 dB, half of the 12 dB step; rampSamples is 1920 at
        // 96 kHz.
        EXPECT_NEAR (gainAt (applied + rampSamples / 2 - 1), std::sqrt (target), 0.002f) << "exponential: halfway in time is halfway in dB";
        EXPECT_LT (gainAt (applied + rampSamples - 2), target) << blockSize;
        // 3.981 is +12 dB: the ramp reaches its target on its last sample.
        EXPECT_NEAR (gainAt (applied + rampSamples - 1), 3.981f, 0.001f) << blockSize;
        EXPECT_FLOAT_EQ (gainAt (4095), target) << blockSize;
    }
}

TEST (EngineFrame, BypassCrossfadesToTheDelayedDryInput)
{
    ProcessorRig rig (48000.0);
    rig.setNeutral();
    rig.set ("level", 6.0f);
    const int latency = rig.processor.getLatencySamples();
    const auto input = signals::sine (48000.0, 440.0, 8192);
    constexpr int switchAt = 2048;
    // Bypass is written on every 64-sample block, 0 before 2048 and 1 from there on.
    const auto output = rig.run (input, 64, [&] (int first) { rig.set ("bypass", first >= switchAt ? 1.0f : 0.0f); });

    // Halfway through the 20 ms crossfade the processed (+6 dB) and dry signals weigh equally.
    const int half = switchAt + 480 - 1;
    const float processed = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (output.getSample (0, half), 0.5f * (1.0f + processed) * input.getSample (0, half - latency), 0.01f);

    // After 960 samples, 20 ms at 48 kHz, the output is the delayed input exactly.
    for (int i = switchAt + 960; i < 8192; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - latency)) << i;
}
}
