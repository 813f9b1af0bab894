/*
 * Exercises MIDI learn on a real processor: the fixture builds its own map and counts the map's
 * change broadcasts and the processor's gesture starts, so each test can check what a call
 * announced as well as what it changed. The tests arm learning with startLearn, push controller
 * bytes through handleMidi, and then call applyPending to move the recorded values into
 * parameters. Other tests cover clearing, saving and loading the map as a tree, and lookups of
 * parameter indices and IDs. The platform tests drive the map through the processor's own block
 * calls, bypassed and offline.
 */
#include "processor/QuarelProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A map of its own on a real processor: nothing applies values behind the test's back.
struct MidiLearnFixture : public ::testing::Test, private juce::ChangeListener, private juce::AudioProcessorListener
{
    MidiLearnFixture()
    {
        // Counting starts with the fixture, so every callback counted comes from the test's own
        // calls.
        map.changes.addChangeListener (this);
        processor.addListener (this);
    }
    ~MidiLearnFixture() override
    {
        // Listeners are removed in reverse order; this runs before the members are destroyed, so
        // both objects are still alive here.
        processor.removeListener (this);
        map.changes.removeChangeListener (this);
    }

    void feed (std::initializer_list<std::vector<juce::uint8>> events)
    {
        juce::MidiBuffer buffer;
        int position = 0;
        for (const auto& bytes : events)
            buffer.addEvent (bytes.data(), (int) bytes.size(), position++);
        map.handleMidi (buffer);
    }

    static std::vector<juce::uint8> cc (int channel, int controller, int value)
    {
        // MIDI channels 1 to 16 go into the low nibble of the status byte: cc (10, 7, 127) gives
        // the bytes 0xB9, 7, 127.
        return { (juce::uint8) (0xB0 | (channel - 1)), (juce::uint8) controller, (juce::uint8) value };
    }

    int takeMessages()
    {
        map.changes.dispatchPendingMessages();
        // Returns the broadcasts counted since the last call and sets the count back to zero, so
        // each check sees only the messages caused by the calls before it.
        return std::exchange (messages, 0);
    }

    float plain (const char* id) const
    {
        auto* p = processor.parameters.getParameter (id);
        // Turns the stored 0 to 1 value into the parameter's own range, so expectations can use
        // values such as 10 dB instead of normalized values.
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::vector<ostival::MidiLearn::Mapping> mapped() const { return map.mappings(); }

    QuarelProcessor processor;
    // This is declared after processor, so the processor is built first and the map can take a
    // reference to it.
    ostival::MidiLearn map { processor };
    int messages = 0;
    int gestures = 0;

private:
    // Callbacks are counted rather than dispatched on their own; takeMessages flushes them.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Only gesture starts are counted; a value applied without a new gesture start leaves this
    // count unchanged.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};

using Mappings = std::vector<ostival::MidiLearn::Mapping>;
}

TEST_F (MidiLearnFixture, LearnsOnAnyChannelAndTheLearningEventSetsTheValue)
{
    map.startLearn ("drive");
    EXPECT_EQ (map.learnTargetId(), "drive");
    EXPECT_EQ (takeMessages(), 1);

    // Channel 10 is accepted while learning. Value 127 maps to the top of drive's range, which is
    // 10, once applied.
    feed ({ cc (10, 7, 127) });
    EXPECT_EQ (map.learnTargetId(), "");
    EXPECT_EQ (mapped(), (Mappings { { 7, "drive" } }));
    EXPECT_EQ (map.ccFor ("drive"), 7);

    // Learning records the mapping at once, but the parameter moves only when applyPending runs.
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_FLOAT_EQ (plain ("drive"), 10.0f);
    EXPECT_EQ (gestures, 1);
    EXPECT_EQ (takeMessages(), 1);   // the audio thread's news, told by applyPending

    // Channel 1 drives the same mapping; 0 gives the range's start.
    feed ({ cc (1, 7, 0) });
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_FLOAT_EQ (plain ("drive"), 0.0f);
}

TEST_F (MidiLearnFixture, ModeControllersShortEventsAndOtherMessagesDoNothing)
{
    map.startLearn ("drive");
    juce::MidiBuffer buffer;
    // A controller message missing its value byte.
    const juce::uint8 shortCc[] = { 0xB0, 7 };
    buffer.addEvent (shortCc, 2, 0);
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
    buffer.addEvent (juce::MidiMessage::createSysExMessage (shortCc, 2), 2);
    // Controllers 120 to 127 are the MIDI channel mode messages, and none of them may be learned.
    for (int controller = 120; controller < 128; ++controller)
        buffer.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), 3);
    map.handleMidi (buffer);

    EXPECT_EQ (map.learnTargetId(), "drive");   // still armed
    EXPECT_TRUE (mapped().empty());
    EXPECT_EQ (map.applyPending(), 0);
    // 3 is drive's value before any MIDI arrived, so nothing was applied.
    EXPECT_FLOAT_EQ (plain ("drive"), 3.0f);
}

TEST_F (MidiLearnFixture, ANewMappingTakesTheControllerOrTheParameterAway)
{
    map.startLearn ("mix");
    feed ({ cc (1, 10, 64) });
    map.startLearn ("mix");
    // Learning mix a second time moves it to controller 20 and drops its old mapping.
    feed ({ cc (1, 20, 64) });
    EXPECT_EQ (mapped(), (Mappings { { 20, "mix" } }));   // 10 is free again

    map.startLearn ("drive");
    // Controller 20 now goes to drive, so mix loses it and ccFor returns -1.
    feed ({ cc (1, 20, 64) });
    EXPECT_EQ (mapped(), (Mappings { { 20, "drive" } }));
    EXPECT_EQ (map.ccFor ("mix"), -1);
}

TEST_F (MidiLearnFixture, ValuesBetweenTicksApplyOnceAndASnappedEqualValueStartsNoGesture)
{
    map.startLearn ("hpfA");
    feed ({ cc (1, 3, 0) });
    map.applyPending();
    gestures = 0;

    // Three moves between two ticks are merged: only the last value, 127, is applied, with one
    // gesture.
    feed ({ cc (1, 3, 10), cc (1, 3, 90), cc (1, 3, 127) });
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_EQ (gestures, 1);
    auto* hpf = processor.parameters.getParameter ("hpfA");
    EXPECT_FLOAT_EQ (hpf->getValue(), 1.0f);

    // 126/127 snaps to the last choice, where the parameter already is.
    feed ({ cc (1, 3, 126) });
    EXPECT_EQ (map.applyPending(), 0);
    EXPECT_EQ (gestures, 1);
    EXPECT_EQ (map.applyPending(), 0);   // nothing left pending
}

TEST_F (MidiLearnFixture, ClearingAndCancelling)
{
    // An event arriving with nothing armed and nothing mapped must not broadcast.
    feed ({ cc (1, 1, 0) });
    map.startLearn ("nope");
    map.clearMapping ("nope");
    map.clearMapping ("drive");
    map.cancelLearn();
    // Clearing an unknown or unmapped parameter and cancelling after clearMapping all leave the
    // broadcast count at zero.
    EXPECT_EQ (takeMessages(), 0);

    map.startLearn ("drive");
    feed ({ cc (1, 5, 50) });
    map.startLearn ("mix");
    feed ({ cc (1, 6, 50) });
    takeMessages();

    map.clearMapping ("drive");
    EXPECT_EQ (mapped(), (Mappings { { 6, "mix" } }));
    EXPECT_EQ (takeMessages(), 1);

    map.startLearn ("level");
    // clearAll also disarms the pending learn.
    map.clearAll();
    EXPECT_EQ (map.learnTargetId(), "");
    EXPECT_TRUE (mapped().empty());
    EXPECT_EQ (takeMessages(), 1);
    // The value recorded for 6 finds no parameter any more.
    EXPECT_EQ (map.applyPending(), 0);
}

TEST_F (MidiLearnFixture, TreeRoundTripAndBadChildren)
{
    map.startLearn ("mix");
    feed ({ cc (1, 64, 1) });
    map.startLearn ("drive");
    feed ({ cc (1, 7, 1) });
    const auto saved = map.saveToTree();
    // 7 comes before 64 even though 64 was learned first.
    EXPECT_EQ (saved.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDI><CC cc=\"7\" param=\"drive\"/><CC cc=\"64\" param=\"mix\"/></MIDI>");

    auto tree = juce::ValueTree::fromXml (
        "<MIDI><CC cc=\"120\" param=\"mix\"/><CC cc=\"-1\" param=\"mix\"/><CC param=\"mix\"/>"
        "<CC cc=\"3\" param=\"unknown\"/><CC cc=\"4\"/>"
        "<X cc=\"11\" param=\"level\"/><CC cc=\"12\" param=\"level\"/>"   // the same parameter: the later one
        "<CC cc=\"20\" param=\"drive\"/><CC cc=\"20\" param=\"mix\"/></MIDI>");   // the same controller: the later one
    map.startLearn ("iron");
    takeMessages();
    map.loadFromTree (tree);
    // Dropped from this tree: controller 120, a negative or missing controller, an unknown or
    // missing parameter, and the child not tagged CC. Where a parameter or controller repeats, the
    // later child wins.
    EXPECT_EQ (mapped(), (Mappings { { 12, "level" }, { 20, "mix" } }));
    // Loading also disarms the learn armed on "iron" and sends one broadcast.
    EXPECT_EQ (map.learnTargetId(), "");
    EXPECT_EQ (takeMessages(), 1);

    map.loadFromTree (saved);
    EXPECT_EQ (map.saveToTree().toXmlString(), saved.toXmlString());
    // An empty tree clears every mapping.
    map.loadFromTree ({});
    EXPECT_TRUE (mapped().empty());
}

TEST_F (MidiLearnFixture, ParameterIndicesAndIds)
{
    const int drive = map.indexOfParameter ("drive");
    ASSERT_GE (drive, 0);
    EXPECT_EQ (map.parameterIdAt (drive), "drive");
    // Lookup is case-sensitive.
    EXPECT_EQ (map.indexOfParameter ("Drive"), -1);
    EXPECT_EQ (map.parameterIdAt (-1), "");
    // Indices outside 0 to size minus 1 give an empty ID.
    EXPECT_EQ (map.parameterIdAt (processor.getParameters().size()), "");
}

TEST (MidiLearnPlatform, TheBlockHookFeedsTheMapAlsoWhenBypassed)
{
    QuarelProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto& map = processor.getPlatform().midiLearn;
    map.startLearn ("drive");

    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (10, 7, 127), 0);
    // The bypassed block still passes its MIDI to the map, so learning completes here.
    processor.processBlockBypassed (audio, midi);
    EXPECT_EQ (map.ccFor ("drive"), 7);
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("drive")->getValue(), 1.0f);
}

// The manual tells users to record controller moves as automation for exports that are the same every time:
// a move is applied by the message thread, so an offline render goes on with the old value until that thread runs.
TEST (MidiLearnPlatform, AnOfflineRenderPlaysAControllerMoveOnlyOnceTheMessageThreadTakesIt)
{
    QuarelProcessor processor;
    // Marks the processor as rendering offline before it is prepared.
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 64);
    auto& map = processor.getPlatform().midiLearn;
    auto* drive = processor.parameters.getParameter ("drive");
    const float before = drive->getValue();
    map.startLearn ("drive");

    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer move, none;
    move.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    audio.clear();
    // The move is learned during this block, but its value waits for the message thread.
    processor.processBlock (audio, move);
    for (int block = 0; block < 16; ++block)
    {
        audio.clear();
        processor.processBlock (audio, none);
    }
    EXPECT_EQ (map.ccFor ("drive"), 7);
    // After seventeen blocks drive still holds its old value, because nothing ran the message
    // loop.
    EXPECT_EQ (drive->getValue(), before) << "the blocks rendered before the message thread ran";

    // Running the dispatch loop lets the message thread apply the recorded value.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_FLOAT_EQ (drive->getValue(), 1.0f);
}
