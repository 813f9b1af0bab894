/*
 * Tests the CLAP block runner and parameter bridge, using a processor that logs each block it
 * receives. Fixture wires one RecordingProcessor to a ParamBridge and a BlockRunner, and prepares
 * the runner for a maximum block size and the processor's channel counts. Its run builds a
 * clap_process_t from generated buffers and passes it, with the bridge, to BlockRunner::run.
 * Inputs carry distinct ramps per channel and outputs start at 99, so the checks can see that each
 * output sample was written as twice its input. The bridge tests call ParamBridge directly,
 * without a runner.
 */
#include <gtest/gtest.h>

#include "../ClapTestEvents.h"
#include "StubProcessor.h"
#include "clap/BlockRunner.h"
#include "clap/ParamBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <tuple>

// The CLAP wrapper's block handling and parameter bridge, driven with a processor that records
// every block it is handed.
namespace
{
using namespace quarel::clap;
using claptest::InputEvents;
using claptest::OutputEvents;

// Stereo processor with one float and one three-way choice parameter. Each processBlock call
// appends a Block record before doubling the audio, so tests can read back how the runner cut up
// and fed the host's buffer.
class RecordingProcessor final : public StubProcessor
{
public:
    RecordingProcessor()
        : StubProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // Level runs from 0 to 1 with a default of 0.5, the level the split tests expect before
        // any parameter event arrives. The raw pointers are kept for reading, because addParameter
        // takes ownership.
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
        // With three choices, a normalised 0.5 lands on index 1 and a host value of 2.0 selects
        // the last entry, as the bridge test relies on.
        addParameter (pick = new juce::AudioParameterChoice (juce::ParameterID { "pick", 1 }, "Pick", { "a", "b", "c" }, 0));
    }

    // Snapshot of one processBlock call: its length, its channel count, the level as it stood when
    // the block ran, and each MIDI message's sample position with its controller number.
    struct Block
    {
        int samples = 0;
        int channels = 0;
        float level = 0.0f;
        std::vector<std::pair<int, int>> controllers; // offset, controller number
    };

    using juce::AudioProcessor::processBlock;

    // Doubles every sample, so that what goes in and what comes out can be told apart.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Level is read per block rather than at the end of the run, so the tests can see which
        // parameter events were applied before each piece.
        Block block { buffer.getNumSamples(), buffer.getNumChannels(), level->get(), {} };
        for (const auto m : midi)
            block.controllers.emplace_back (m.samplePosition, m.getMessage().getControllerNumber());
        blocks.push_back (block);
        buffer.applyGain (2.0f);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        // Only stereo output is accepted, with either a mono input or a stereo one, so the mono
        // fixture's layout request succeeds.
        return out == juce::AudioChannelSet::stereo() && (in == juce::AudioChannelSet::mono() || in == out);
    }

    const juce::String getName() const override { return "Recorder"; }
    bool acceptsMidi() const override { return true; }

    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterChoice* pick = nullptr;
    std::vector<Block> blocks;
};

struct Fixture
{
    // When inputs is 1, the processor is switched to mono in / stereo out before the runner is
    // prepared, because prepare takes the channel counts the processor reports at that moment. Any
    // other value keeps the stereo default.
    explicit Fixture (int maxBlock, int inputs = 2)
    {
        if (inputs == 1)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }
        runner.prepare (maxBlock, processor.getMainBusNumInputChannels(), processor.getMainBusNumOutputChannels());
    }

    // Builds one host call of the given length and runs it. inputs is the number of input channels
    // the host claims to deliver, which may differ from the prepared layout. damage, when given,
    // edits the finished clap_process_t just before the runner sees it.
    clap_process_status run (uint32_t frames, const InputEvents& events, int inputs = 2,
                             const std::function<void (clap_process_t&)>& damage = {})
    {
        // Input channel c holds c + 1 plus 0.001 per sample, so channel 1 at sample 10 is 2.01 and
        // channels and positions cannot be confused. Outputs start at 99, so any sample the runner
        // never wrote stands out.
        in.assign ((size_t) inputs, std::vector<float> (frames));
        out.assign (2, std::vector<float> (frames, 99.0f));
        for (size_t c = 0; c < in.size(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                in[c][i] = (float) (c + 1) + 0.001f * (float) i;

        for (auto& c : in)
            inPtrs.push_back (c.data());
        for (auto& c : out)
            outPtrs.push_back (c.data());
        // Only 32-bit channel data is offered: the 64-bit pointer is null, and latency and the
        // constant mask are zero.
        inBuffer = { inPtrs.data(), nullptr, (uint32_t) inputs, 0, 0 };
        outBuffer = { outPtrs.data(), nullptr, 2, 0, 0 };

        // Zeroing first leaves every field not set below, such as the transport and steady time,
        // at zero.
        process = {};
        process.frames_count = frames;
        process.audio_inputs = &inBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs = &outBuffer;
        process.audio_outputs_count = 1;
        process.in_events = events.get();
        process.out_events = sink.get();
        if (damage)
            damage (process);
        return runner.run (processor, process, bridge);
    }

    RecordingProcessor processor;
    int flushRequests = 0;
    // Counts the bridge's flush requests. The bridge is declared after processor because members
    // are built in declaration order and the bridge needs the processor.
    ParamBridge bridge { processor, [this] { ++flushRequests; } };
    BlockRunner runner;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    clap_audio_buffer_t inBuffer {}, outBuffer {};
    clap_process_t process {};
    OutputEvents sink;
};

clap_id idOf (const char* parameterId)
{
    return ClapParameters::idFor (parameterId);
}

TEST (ClapBlockRunner, SplitsAtParameterEventsAndPlacesMidi)
{
    struct Event
    {
        uint32_t time;
        double level; // negative: a control change with this number, negated
    };
    struct Expected
    {
        int samples;
        float level;
        std::vector<std::pair<int, int>> controllers;
    };
    struct Case
    {
        const char* name;
        int maxBlock;
        uint32_t frames;
        std::vector<Event> events;
        std::vector<Expected> blocks;
    };

    // In the first case, the events at 0 and 10 are both applied before the first piece, which
    // therefore runs at 0.2. The event at 100 starts a 100-sample piece at 0.3, whose control
    // change at 150 sits at offset 50. The event at 200 starts the last 56 samples at 0.4. In the
    // third case, the MIDI at 300 and 301 falls in the second 256-sample piece at offsets 44 and
    // 45. In the last case, the event at 5000 is clamped to sample 63.
    const Case cases[] = {
        { "events close to a start are taken early", 512, 256,
          { { 0, 0.1 }, { 10, 0.2 }, { 100, 0.3 }, { 150, -7 }, { 200, 0.4 } },
          { { 100, 0.2f, {} }, { 100, 0.3f, { { 50, 7 } } }, { 56, 0.4f, {} } } },
        { "long blocks run in prepared pieces", 256, 600, {}, { { 256, 0.5f, {} }, { 256, 0.5f, {} }, { 88, 0.5f, {} } } },
        { "MIDI alone never splits", 256, 512, { { 300, -11 }, { 301, -12 } }, { { 256, 0.5f, {} }, { 256, 0.5f, { { 44, 11 }, { 45, 12 } } } } },
        { "an event past the end lands in the last sample", 512, 64, { { 5000, 0.9 } }, { { 63, 0.5f, {} }, { 1, 0.9f, {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f (c.maxBlock);
        InputEvents events;
        for (const auto& e : c.events)
            e.level < 0.0 ? events.midi (0xb3, (uint8_t) -e.level, 1, e.time) : events.param (idOf ("level"), e.level, e.time);

        ASSERT_EQ (f.run (c.frames, events), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (f.processor.blocks.size(), c.blocks.size());
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            EXPECT_EQ (f.processor.blocks[b].samples, c.blocks[b].samples) << "block " << b;
            EXPECT_FLOAT_EQ (f.processor.blocks[b].level, c.blocks[b].level) << "block " << b;
            EXPECT_EQ (f.processor.blocks[b].controllers, c.blocks[b].controllers) << "block " << b;
        }
        // Every output sample equalling twice its input shows that the pieces covered the whole
        // call once, with no gap and no overlap.
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < c.frames; ++i)
                ASSERT_FLOAT_EQ (f.out[(size_t) ch][i], 2.0f * f.in[(size_t) ch][i]) << "channel " << ch << " sample " << i;
    }
}

TEST (ClapBlockRunner, ChannelsFollowTheLayout)
{
    // Mono in, stereo out: the processor gets two channels, the second silent, as JUCE hands them.
    Fixture mono (128, 1);
    ASSERT_EQ (mono.run (128, InputEvents(), 1), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (mono.processor.blocks.size(), 1u);
    EXPECT_EQ (mono.processor.blocks[0].channels, 2);
    for (uint32_t i = 0; i < 128; ++i)
    {
        ASSERT_FLOAT_EQ (mono.out[0][i], 2.0f * mono.in[0][i]);
        // The silent second input channel doubles to 0, which also shows that the 99 fill was
        // overwritten.
        ASSERT_EQ (mono.out[1][i], 0.0f);
    }

    // A host input with fewer channels than announced leaves the missing one silent.
    Fixture stereo (128);
    // The host delivers one channel although two were prepared.
    ASSERT_EQ (stereo.run (64, InputEvents(), 1), CLAP_PROCESS_CONTINUE);
    EXPECT_FLOAT_EQ (stereo.out[0][10], 2.0f * stereo.in[0][10]);
    EXPECT_EQ (stereo.out[1][10], 0.0f);
}

TEST (ClapBlockRunner, UnusableCallsApplyParametersButRunNoAudio)
{
    InputEvents events;
    events.param (idOf ("level"), 0.25, 10);

    struct Case
    {
        const char* name;
        uint32_t frames;
        std::function<void (clap_process_t&)> damage;
        clap_process_status expected;
    };
    // In every case the level event at sample 10 is still applied while no block runs. A missing
    // output port or a null channel array is an error; zero frames is not.
    const Case cases[] = {
        { "no output port", 64, [] (clap_process_t& p) { p.audio_outputs = nullptr; p.audio_outputs_count = 0; }, CLAP_PROCESS_ERROR },
        { "no channel array", 64, [] (clap_process_t& p) { p.audio_outputs->data32 = nullptr; }, CLAP_PROCESS_ERROR },
        { "zero frames", 0, {}, CLAP_PROCESS_CONTINUE },
    };
    for (const auto& c : cases)
    {
        Fixture f (128);
        EXPECT_EQ (f.run (c.frames, events, 2, c.damage), c.expected) << c.name;
        EXPECT_TRUE (f.processor.blocks.empty()) << c.name;
        EXPECT_FLOAT_EQ (f.processor.level->get(), 0.25f) << c.name;
    }
}

TEST (ClapParamBridge, ChangesFromInsideGoToTheHostAndHostChangesDoNotComeBack)
{
    RecordingProcessor processor;
    int flushRequests = 0;
    ParamBridge bridge (processor, [&] { ++flushRequests; });

    // The host's own values are applied without an echo.
    InputEvents fromHost;
    fromHost.param (idOf ("level"), 0.75);
    // The choice takes its step index from the host, so 2.0 selects the third entry.
    fromHost.param (idOf ("pick"), 2.0);
    OutputEvents echo;
    // flush applies the host's values and would write outgoing events to echo. Nothing appears
    // there, so host changes are not sent back.
    bridge.flush (fromHost.get(), echo.get());
    EXPECT_TRUE (echo.seen.empty());
    EXPECT_FLOAT_EQ (processor.level->get(), 0.75f);
    EXPECT_EQ (processor.pick->getIndex(), 2);

    // An edit from the editor: a gesture around a value, the choice travelling as its step index.
    processor.pick->beginChangeGesture();
    processor.pick->setValueNotifyingHost (0.5f);
    processor.pick->endChangeGesture();
    processor.level->setValueNotifyingHost (0.25f);
    // One flush request per queued item: gesture begin, choice value, gesture end and the level
    // value.
    EXPECT_EQ (flushRequests, 4);

    OutputEvents out;
    bridge.sendQueuedTo (out.get());
    ASSERT_EQ (out.seen.size(), 4u);
    // A normalised 0.5 on the three-way choice is index 1, and index 1 is what reaches the host,
    // not 0.5.
    const std::tuple<uint16_t, clap_id, double> expected[] = {
        { CLAP_EVENT_PARAM_GESTURE_BEGIN, idOf ("pick"), 0.0 },
        { CLAP_EVENT_PARAM_VALUE, idOf ("pick"), 1.0 },
        { CLAP_EVENT_PARAM_GESTURE_END, idOf ("pick"), 0.0 },
        { CLAP_EVENT_PARAM_VALUE, idOf ("level"), 0.25 },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (out.seen[i].type, std::get<0> (expected[i])) << i;
        EXPECT_EQ (out.seen[i].id, std::get<1> (expected[i])) << i;
        EXPECT_NEAR (out.seen[i].value, std::get<2> (expected[i]), 1e-6) << i;
    }

    OutputEvents again;
    // A second send finds nothing, so sendQueuedTo drains what it sends.
    bridge.sendQueuedTo (again.get());
    EXPECT_TRUE (again.seen.empty());
}

TEST (ClapParamBridge, AFullQueueDropsInsteadOfGrowing)
{
    RecordingProcessor processor;
    ParamBridge bridge (processor, {});
    // Alternating 0 and 1 makes every call a change of value, pushing capacity + 100 events at a
    // queue that is not drained in between.
    for (int i = 0; i < ParamEventQueue::capacity + 100; ++i)
        processor.level->setValueNotifyingHost ((float) (i % 2));

    OutputEvents out;
    bridge.sendQueuedTo (out.get());
    // The queue keeps at most capacity - 1 events; the surplus is dropped rather than stored.
    EXPECT_EQ (out.seen.size(), (size_t) ParamEventQueue::capacity - 1);
}
}
