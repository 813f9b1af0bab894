#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    QuarelProcessor processor;

    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void runMessageLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }
};

TEST_F (ProcessorTest, LayoutHoldsTheParametersInHostOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 61);

    auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(); };
    EXPECT_EQ (idAt (0), "a1On");
    EXPECT_EQ (idAt (4), "a1Freq");
    EXPECT_EQ (idAt (39), "b4Freq");
    EXPECT_EQ (idAt (40), "hpfA");
    EXPECT_EQ (idAt (60), "os");

    auto* b3Freq = processor.parameters.getParameter ("b3Freq");
    EXPECT_EQ (b3Freq->getName (64), "B Presence Freq");
    EXPECT_FLOAT_EQ (b3Freq->getNormalisableRange().start, 220.0f);
    EXPECT_FLOAT_EQ (b3Freq->getNormalisableRange().end, 10000.0f);
    EXPECT_FLOAT_EQ (plain ("b3Freq"), 2200.0f);
    EXPECT_FLOAT_EQ (plain ("a4Shelf"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("a2Shelf"), 0.0f);
}

TEST_F (ProcessorTest, SnapshotAppliesStepsAndRounding)
{
    set ("gainStep", 2);
    set ("a1Gain", 2.5f);
    set ("a2Gain", -2.5f);
    set ("step", 1);
    set ("a1Freq", 90.0f);
    set ("mix", 40.0f);
    set ("mode", 2);

    const auto s = processor.snapshotSettings();
    EXPECT_FLOAT_EQ (s.bands[0][0].gainDb, 3.0f);
    EXPECT_FLOAT_EQ (s.bands[0][1].gainDb, -3.0f);
    EXPECT_FLOAT_EQ (s.bands[0][0].freqHz, 82.0f);
    EXPECT_FLOAT_EQ (s.mix, 0.4f);
    EXPECT_EQ (s.mode, 2);
    EXPECT_FLOAT_EQ (plain ("a1Gain"), 2.5f) << "the step is applied where the value is used, never stored back";
}

// The snapped frequency is worked out again whenever the knob or the step moves, and only the knob and the
// step decide it: each row changes one of them after the last snapshot.
TEST_F (ProcessorTest, SnapshotFollowsTheFrequencyStepWhicheverOfKnobAndStepMoves)
{
    const struct
    {
        const char* change;
        float value;
        float knobHz;
        int step;
    } rows[] = {
        { "step", 1.0f, 90.0f, 1 },  { "step", 2.0f, 90.0f, 2 },   { "step", 0.0f, 90.0f, 0 },
        { "a1Freq", 150.0f, 150.0f, 0 }, { "step", 1.0f, 150.0f, 1 }, { "a1Freq", 61.0f, 61.0f, 1 },
        { "a1Freq", 61.0f, 61.0f, 1 },   { "step", 2.0f, 61.0f, 2 },
    };
    set ("a1Freq", 90.0f);
    for (const auto& row : rows)
    {
        set (row.change, row.value);
        const float knob = plain ("a1Freq");
        ASSERT_NEAR (knob, row.knobHz, 0.01f) << row.change;
        EXPECT_EQ (processor.snapshotSettings().bands[0][0].freqHz, quarel::snapFrequency (0, knob, row.step))
            << row.change << " " << row.value;
    }
}

TEST_F (ProcessorTest, LeavingLinkCopiesChannelAToBOnce)
{
    set ("a2Gain", 6.0f);
    set ("a3Freq", 4700.0f);
    set ("hpfA", 3);
    set ("a1On", 0);

    set ("mode", 1);
    runMessageLoop();
    EXPECT_FLOAT_EQ (plain ("b2Gain"), 6.0f);
    EXPECT_NEAR (plain ("b3Freq"), 4700.0f, 0.5f);
    EXPECT_FLOAT_EQ (plain ("hpfB"), 3.0f);
    EXPECT_FLOAT_EQ (plain ("b1On"), 0.0f);

    // L/R to M/S copies nothing.
    set ("a2Gain", -4.0f);
    set ("mode", 2);
    runMessageLoop();
    EXPECT_FLOAT_EQ (plain ("b2Gain"), 6.0f);
}

TEST_F (ProcessorTest, BusLayouts)
{
    using CS = juce::AudioChannelSet;
    struct Case { CS in, out; bool accepted; };
    const Case cases[] = {
        { CS::mono(), CS::mono(), true },          { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), true },        { CS::stereo(), CS::mono(), false },
        { CS::disabled(), CS::stereo(), false },   { CS::stereo(), CS::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorTest, MonoInputFeedsBothOutputsAndMeters)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (96000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto peaks = processor.takePeaks();
    EXPECT_GT (peaks.inputLeft, 0.4f);
    EXPECT_FLOAT_EQ (peaks.inputLeft, peaks.inputRight);
    EXPECT_FLOAT_EQ (processor.takePeaks().inputLeft, 0.0f) << "a second reading without a block in between is empty";
    EXPECT_GT (buffer.getMagnitude (1, 0, 256), 0.4f);
}
}
