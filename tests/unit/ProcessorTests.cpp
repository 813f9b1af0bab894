/*
 * Tests QuarelProcessor's parameter layout, the settings snapshot that applies gain and frequency
 * steps, the rule for leaving Link, the accepted bus layouts and mono input. The ProcessorTest
 * fixture gives each test a fresh processor. Its set helper stores plain values through the
 * host-notifying path, and plain reads the stored raw value back, which shows that steps are never
 * written into the parameters. The LeavingLinkRule tests build their own processor for each case.
 * They pump the message loop so that work posted to the message thread has run before channel B is
 * read.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

#include <thread>
#include <vector>

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    QuarelProcessor processor;

    void set (const juce::String& id, float plainValue)
    {
        // The id must name a parameter of the layout; convertTo0to1 maps the plain value into the
        // parameter's normalised range before the host is told.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Gives the raw stored value in plain units, which is what was set, not what the snapshot
    // derives from it.
    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void runMessageLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }
};

TEST_F (ProcessorTest, LayoutHoldsTheParametersInHostOrder)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 61);

    // The cast takes every parameter to be a RangedAudioParameter, so getParameterID can be read.
    auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(); };
    EXPECT_EQ (idAt (0), "a1On");
    EXPECT_EQ (idAt (4), "a1Freq");
    // Eight bands of five parameters fill indices 0 to 39 (a1Freq is the fifth at index 4), so the
    // filters begin at 40.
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
    // Steps on: gainStep 2 turns ±2.5 dB into ±3 dB, and step 1 snaps a 90 Hz knob to 82 Hz in the
    // snapshot.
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
    // Each row sets change to value, then states what the knob and the step should hold
    // afterwards. The repeated a1Freq 61 row checks that setting an unchanged value keeps the
    // snapped frequency right.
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
        // The expected value comes from quarel::snapFrequency itself, so the test checks when the
        // snapshot recomputes, not the snapping arithmetic.
        EXPECT_EQ (processor.snapshotSettings().bands[0][0].freqHz, quarel::snapFrequency (0, knob, row.step))
            << row.change << " " << row.value;
    }
}

// Leaving Link with the plug-in's own controls (a gesture on the channel mode: the panel's keys, a learnt MIDI
// controller) starts channel B as a copy of channel A when the gesture ends; a switch the host makes, on its message
// thread or its automation thread, leaves channel B as it was set.
TEST (LeavingLinkRule, OnlyTheUsersSwitchCopiesChannelAToB)
{
    struct Row
    {
        const char* name;
        float mode;
        bool gesture, automationThread, copies;
    };
    const Row rows[] = {
        { "the user's switch to L/R", 1.0f, true, false, true },
        { "the user's switch to M/S", 2.0f, true, false, true },
        { "the host's switch to L/R", 1.0f, false, false, false },
        { "the host's switch to M/S on its automation thread", 2.0f, false, true, false },
    };
    // Channel A moves away from its defaults, including a1On off and a4Shelf off, so that a copy
    // to B can be seen on every kind of value.
    const std::pair<const char*, float> channelA[] = { { "a2Gain", 6.0f }, { "a3Freq", 4700.0f }, { "hpfA", 3.0f },
                                                       { "lpfA", 5.0f },   { "a1On", 0.0f },      { "a4Shelf", 0.0f } };
    const std::pair<const char*, float> channelB[] = { { "b2Gain", -3.0f }, { "b4Bw", 2.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        QuarelProcessor processor;
        auto set = [&] (const juce::String& id, float plainValue) {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        };
        for (const auto& [id, value] : channelA)
            set (id, value);
        for (const auto& [id, value] : channelB)
            set (id, value);
        // B's normalised values before the switch are what B must still hold when no copy is made.
        std::vector<float> bBefore;
        for (int i = 0; i < UserLinkCopy::count; ++i)
            bBefore.push_back (processor.parameters.getParameter (UserLinkCopy::idOf (1, i))->getValue());

        auto* mode = processor.parameters.getParameter ("mode");
        if (row.gesture)
        {
            // Only a switch wrapped in a change gesture counts as the user's own; the snapshot
            // below is taken mid-gesture, before endChangeGesture.
            mode->beginChangeGesture();
            mode->setValueNotifyingHost (mode->convertTo0to1 (row.mode));
            // Until the copy is made, channel B already plays channel A's values.
            const auto s = processor.snapshotSettings();
            for (int b = 0; b < 4; ++b)
            {
                const auto &a = s.bands[0][b], &bb = s.bands[1][b];
                EXPECT_TRUE (a.on == bb.on && a.shelf == bb.shelf && a.gainDb == bb.gainDb && a.bw == bb.bw && a.freqHz == bb.freqHz)
                    << "band " << b + 1;
            }
            EXPECT_EQ (s.hpf[1], s.hpf[0]);
            EXPECT_EQ (s.lpf[1], s.lpf[0]);
            mode->endChangeGesture();
        }
        else if (row.automationThread)
            std::thread ([&] { mode->setValueNotifyingHost (mode->convertTo0to1 (row.mode)); }).join();
        else
            mode->setValueNotifyingHost (mode->convertTo0to1 (row.mode));
        // 20 ms of message-loop dispatch lets work posted by the gesture's end or by the other
        // thread run before B is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        for (int i = 0; i < UserLinkCopy::count; ++i)
        {
            const float a = processor.parameters.getParameter (UserLinkCopy::idOf (0, i))->getValue();
            const float b = processor.parameters.getParameter (UserLinkCopy::idOf (1, i))->getValue();
            EXPECT_EQ (b, row.copies ? a : bBefore[(size_t) i]) << UserLinkCopy::idOf (1, i);
        }
        const auto s = processor.snapshotSettings();
        // 6 dB is channel A's a2Gain copied over; -3 dB is B's own value.
        EXPECT_EQ (s.bands[1][1].gainDb, row.copies ? 6.0f : -3.0f) << "channel B plays what it holds";

        // L/R and M/S trade places without a copy, the user's switch too.
        set ("a2Gain", -4.0f);
        mode->beginChangeGesture();
        mode->setValueNotifyingHost (mode->convertTo0to1 (row.mode == 1.0f ? 2.0f : 1.0f));
        mode->endChangeGesture();
        // After the L/R and M/S swap, b2Gain still holds its earlier value, not A's new -4 dB.
        EXPECT_EQ (processor.parameters.getRawParameterValue ("b2Gain")->load(), row.copies ? 6.0f : -3.0f);
    }
}

TEST (LeavingLinkRule, ALearntControllerIsTheUsersOwnSwitch)
{
    QuarelProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto* a2Gain = processor.parameters.getParameter ("a2Gain");
    a2Gain->setValueNotifyingHost (a2Gain->convertTo0to1 (6.0f));
    // Learn is armed for mode, so the controller in the next processed block is expected to become
    // mode's controller.
    processor.getPlatform().midiLearn.startLearn ("mode");

    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 0); // the middle of three: L/R
    processor.processBlock (audio, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // the Platform's timer applies it
    EXPECT_EQ (processor.parameters.getRawParameterValue ("mode")->load(), 1.0f);
    // b2Gain now equals a2Gain's 6 dB, so the learnt controller's switch copied A to B as the
    // user's own would.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("b2Gain")->load(), 6.0f);
}

TEST_F (ProcessorTest, BusLayouts)
{
    using CS = juce::AudioChannelSet;
    struct Case { CS in, out; bool accepted; };
    // Mono to mono, stereo to stereo and mono to stereo are accepted; stereo to mono, a disabled
    // input and a 5.1 output are refused.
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
    // The layout must be accepted before prepareToPlay, which prepares for it.
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (96000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    // Channel 1 is left silent, so any signal found there afterwards came from the mono input on
    // channel 0.
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto peaks = processor.takePeaks();
    EXPECT_GT (peaks.inputLeft, 0.4f);
    // Equal left and right input peaks show the mono input feeding both input meters.
    EXPECT_FLOAT_EQ (peaks.inputLeft, peaks.inputRight);
    EXPECT_FLOAT_EQ (processor.takePeaks().inputLeft, 0.0f) << "a second reading without a block in between is empty";
    EXPECT_GT (buffer.getMagnitude (1, 0, 256), 0.4f);
}
}
