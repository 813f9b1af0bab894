#include <gtest/gtest.h>

#include "processor/QuarelProcessor.h"

#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> constantBlock (int numSamples, float left, float right)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, numSamples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, numSamples);
    return buffer;
}

TEST (DisplayFeed, FeedsTheMeanAndDropsWhatDoesNotFit)
{
    DisplayFeed feed;
    feed.push (constantBlock (10000, 0.2f, 0.6f), 2);
    feed.push (constantBlock (10000, 0.8f, 0.0f), 1);

    std::vector<float> out (20000);
    ASSERT_EQ (feed.read (out.data(), (int) out.size()), DisplayFeed::capacity - 1);
    EXPECT_FLOAT_EQ (out[0], 0.4f) << "a stereo block is fed as the mean of its channels";
    EXPECT_FLOAT_EQ (out[10000], 0.8f) << "a mono block is fed as the channel itself";
    EXPECT_EQ (feed.read (out.data(), (int) out.size()), 0);

    // After draining, the queue wraps around its end and keeps order.
    feed.push (constantBlock (3000, 0.1f, 0.1f), 2);
    feed.push (constantBlock (3000, 0.3f, 0.3f), 2);
    ASSERT_EQ (feed.read (out.data(), 6000), 6000);
    EXPECT_FLOAT_EQ (out[2999], 0.1f);
    EXPECT_FLOAT_EQ (out[3000], 0.3f);
}

TEST (DisplayFeed, ProcessorFeedsOnlyWhileEnabled)
{
    QuarelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto block = constantBlock (512, 0.25f, 0.25f);
    juce::MidiBuffer midi;
    float out[1024];

    processor.processBlock (block, midi);
    EXPECT_EQ (processor.readDisplay (out, 1024), 0);

    processor.displayEnabled = true;
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.readDisplay (out, 1024), 512);

    processor.displayEnabled = false;
    processor.processBlockBypassed (block, midi);
    EXPECT_EQ (processor.readDisplay (out, 1024), 0);
}

TEST (PeakMeters, RaiseOnlyUpwardsAndNeverForNaN)
{
    struct Case { float start, value, expected; };
    const Case cases[] = {
        { 0.0f, 0.5f, 0.5f },
        { 0.5f, 0.25f, 0.5f },
        { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f },
        { 0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() },
    };
    for (const auto& c : cases)
    {
        std::atomic<float> peak { c.start };
        QuarelProcessor::raisePeak (peak, c.value);
        EXPECT_EQ (peak.load(), c.expected) << c.start << " raised by " << c.value;
    }
}

TEST (DisplayReadouts, CurveRateAndLatencyFollowTheHostRate)
{
    QuarelProcessor processor;
    EXPECT_DOUBLE_EQ (processor.curveSampleRate(), 96000.0) << "unknown host rate";
    EXPECT_DOUBLE_EQ (processor.latencyMs(), 0.0);

    const std::pair<double, double> rates[] = { { 44100.0, 88200.0 }, { 48000.0, 96000.0 }, { 88200.0, 88200.0 }, { 96000.0, 96000.0 } };
    for (const auto& [host, curve] : rates)
    {
        processor.setRateAndBufferSizeDetails (host, 512);
        processor.prepareToPlay (host, 512);
        EXPECT_DOUBLE_EQ (processor.curveSampleRate(), curve) << host;
        EXPECT_DOUBLE_EQ (processor.latencyMs(), processor.getLatencySamples() * 1000.0 / host) << host;
    }
}

TEST (DisplayReadouts, ClearAuditionsReturnsDeltaSoloAndListenToOff)
{
    QuarelProcessor processor;
    for (const auto* id : { "delta", "solo", "listen" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);

    processor.clearAuditions();
    for (const auto* id : { "delta", "solo", "listen" })
        EXPECT_FLOAT_EQ (processor.rawValue (id)->load(), 0.0f) << id;
    EXPECT_EQ (processor.rawValue ("noSuchParameter"), nullptr);
}
}
