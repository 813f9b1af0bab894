#include <gtest/gtest.h>

#include "HostileXml.h"
#include "LogSandbox.h"
#include "PlatformTestSupport.h"
#include "ostival/platform/Platform.h"

#include <cstring>
#include <pthread.h>

// A host restores its state on a thread of its choice; the undo history and the state tree belong to the
// message thread, so off that thread the values apply at once and the rest follows there.
namespace
{
juce::MemoryBlock stateWith (float a1Gain, float drive)
{
    QuarelProcessor source;
    setPlain (source, "a1Gain", a1Gain);
    setPlain (source, "drive", drive);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

void restoreOnAnotherThread (QuarelProcessor& p, const juce::MemoryBlock& block)
{
    std::thread host ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();
}

// As a host with a small stack for its loading thread does.
void restoreOnASmallStack (QuarelProcessor& p, const juce::MemoryBlock& block)
{
    struct Call
    {
        QuarelProcessor& processor;
        const juce::MemoryBlock& block;
    } call { p, block };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ (pthread_create (&thread, &attributes, [] (void* arg) -> void*
    {
        auto& c = *static_cast<Call*> (arg);
        c.processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        return nullptr;
    }, &call), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}

float treeValue (QuarelProcessor& p, const char* id)
{
    return (float) (double) p.parameters.state.getChildWithProperty ("id", id).getProperty ("value");
}
}

TEST (PlatformRestore, OnTheMessageThreadEverythingHappensAtOnce)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    const auto saved = stateWith (4.0f, 2.0f);
    setPlain (processor, "a1Gain", -1.0f);
    platform.selectSlot (1);
    ASSERT_TRUE (platform.canUndo());

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 2.0f);
    EXPECT_FALSE (platform.canUndo());
    EXPECT_FALSE (platform.slot (0).filled || platform.slot (1).filled);
    EXPECT_FALSE (platform.isRestoreHandOffPending());
}

TEST (PlatformRestore, OffTheMessageThreadValuesApplyAtOnceAndTheRestFollowsThere)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    setPlain (processor, "a1Gain", -1.0f);
    ASSERT_TRUE (platform.canUndo());

    restoreOnAnotherThread (processor, stateWith (4.0f, 2.0f));
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.0f) << "values at once";
    EXPECT_TRUE (platform.isRestoreHandOffPending());
    EXPECT_TRUE (platform.canUndo()) << "the history is left to the message thread";

    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isRestoreHandOffPending(); }));
    EXPECT_FALSE (platform.canUndo());
    EXPECT_FLOAT_EQ (treeValue (processor, "a1Gain"), 4.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 2.0f);
}

TEST (PlatformRestore, TheLatestRestoreWinsAndLaterHostValuesStay)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    restoreOnAnotherThread (processor, stateWith (4.0f, 2.0f));
    restoreOnAnotherThread (processor, stateWith (-5.0f, 1.0f));
    std::thread host ([&] { processor.parameters.getParameter ("level")->setValueNotifyingHost (0.25f); });
    host.join();

    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isRestoreHandOffPending(); }));
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), -5.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 1.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("level")->getValue(), 0.25f) << "set after the restore";
    EXPECT_FLOAT_EQ (treeValue (processor, "a1Gain"), -5.0f);

    // A restore on the message thread drops one still waiting from another thread.
    restoreOnAnotherThread (processor, stateWith (3.0f, 3.0f));
    const auto latest = stateWith (2.0f, 2.0f);
    processor.setStateInformation (latest.getData(), (int) latest.getSize());
    EXPECT_FALSE (platform.isRestoreHandOffPending());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 2.0f);
}

// A host restoring twice in a row, then setting a value, while the message thread finishes the first
// restore: that work must take back neither the second restore nor the value set after it.
TEST (PlatformRestore, TheRestWorkOnTheMessageThreadTakesBackNothingTheHostDidSince)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    const juce::MemoryBlock states[] = { stateWith (4.0f, 2.0f), stateWith (-5.0f, 1.0f) };
    auto* level = processor.parameters.getParameter ("level");
    juce::Random random (7);

    for (int round = 0; round < 300; ++round)
    {
        const auto& latest = states[round % 2];
        const auto& earlier = states[1 - round % 2];
        const float hostSetting = random.nextFloat();
        std::atomic<float> hostValue { -1.0f };
        std::atomic<bool> hostDone { false };
        std::thread host ([&] {
            processor.setStateInformation (earlier.getData(), (int) earlier.getSize());
            processor.setStateInformation (latest.getData(), (int) latest.getSize());
            level->setValueNotifyingHost (hostSetting);
            hostValue = level->getValue();
            hostDone = true;
        });
        ASSERT_TRUE (dispatchUntil ([&] { return hostDone.load() && ! platform.isRestoreHandOffPending(); }));
        host.join();

        ASSERT_FLOAT_EQ (plainOf (processor, "a1Gain"), round % 2 == 0 ? 4.0f : -5.0f) << "round " << round;
        ASSERT_FLOAT_EQ (plainOf (processor, "drive"), round % 2 == 0 ? 2.0f : 1.0f) << "round " << round;
        ASSERT_EQ (level->getValue(), hostValue.load()) << "round " << round;
    }
}

TEST (PlatformRestore, ARestoreDropsALoadWaitingBehindTheFade)
{
    for (bool fromMessageThread : { true, false })
    {
        SCOPED_TRACE (fromMessageThread ? "message thread" : "host thread");
        QuarelProcessor processor;
        PacedAudio audio (processor);
        audio.start();
        auto& platform = processor.getPlatform();

        ostival::Platform::Target target;
        target.name = "Loud";
        target.values.set ("a1Gain", 9.0);
        platform.load (target);
        ASSERT_TRUE (platform.isFadePending());

        const auto saved = stateWith (4.0f, 2.0f);
        if (fromMessageThread)
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        else
            restoreOnAnotherThread (processor, saved);

        EXPECT_EQ (platform.isFadePending(), ! fromMessageThread) << "finishes at once only on the message thread";
        ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isFadePending() && ! platform.isRestoreHandOffPending(); }));
        EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.0f) << "the load was dropped";
        EXPECT_EQ (platform.presetName(), "Init");
        EXPECT_EQ (platform.getFadeGate().applied.load(), platform.getFadeGate().request.load()) << "no stuck fade";
    }
}

TEST (PlatformRestore, DestroyedWithAHandOffWaiting)
{
    auto processor = std::make_unique<QuarelProcessor>();
    restoreOnAnotherThread (*processor, stateWith (4.0f, 2.0f));
    ASSERT_TRUE (processor->getPlatform().isRestoreHandOffPending());
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (PlatformRestore, DamagedChunksAreRefusedAndChangeNothing)
{
    QuarelProcessor processor;
    setPlain (processor, "a1Gain", 3.0f);
    const auto good = stateWith (-2.0f, 1.0f);
    const auto blockOf = [] (const juce::String& xmlText)
    {
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) xmlText.getNumBytesAsUTF8());
        block.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8() + 1);
        return block.getMemoryBlock();
    };

    // Bytes that are not UTF-8 inside the XML text: JUCE's reader would step past the end of the text.
    auto badUtf8 = good;
    static_cast<char*> (badUtf8.getData())[good.getSize() - 12] = (char) 0xff;

    // An attribute named twice: JUCE would apply the first value and save the last.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);
    const auto twice = text.replace ("id=\"a1Gain\" value=\"-2.0\"", "id=\"a1Gain\" value=\"-2.0\" value=\"0.0\"");
    ASSERT_NE (twice, text);
    const auto repeated = blockOf (twice);

    // A processing instruction followed by text inside an element: JUCE's reader would never return.
    const juce::String instruction ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QUAREL><?\?>x</QUAREL>");
    const auto hanging = blockOf (instruction);

    const juce::String foreignText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OTHER><PARAM id=\"a1Gain\" value=\"1.0\"/></OTHER>");
    const auto foreign = blockOf (foreignText);
    const juce::MemoryBlock tooShort ("VC2!", 4);

    // Cut inside the root's start tag, right after presetBank="factory": JUCE's reader takes it for a whole
    // document without a single value. As a host cut it, and as a host padded it out to its length again.
    auto cut = good;
    cut.setSize (126);
    ASSERT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (cut.getData()) + 8, 118).endsWith ("presetBank=\"factory\""));
    auto padded = good;
    std::memset (static_cast<char*> (padded.getData()) + 126, 0, good.getSize() - 126);

    // Each refusal leaves one line saying why, for the user who wonders where the project's settings went.
    const LogSandbox log;
    const std::pair<juce::MemoryBlock, const char*> refused[] = {
        { badUtf8, "not well-formed UTF-8 XML" },
        { repeated, "an element names an attribute twice" },
        { hanging, "not well-formed UTF-8 XML" },
        { foreign, "its root element is <OTHER>, not <QUAREL>" },
        { tooShort, "(4 bytes)" },
        { cut, "it is cut short: its header gives " },
        { padded, "its text ends after 118 of the " },
    };
    for (const auto& [block, reason] : refused)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 3.0f) << reason;
        const auto lines = log.messages();
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Host state refused, nothing changed: ")) << lines[lines.size() - 1];
        EXPECT_TRUE (lines[lines.size() - 1].contains (reason)) << lines[lines.size() - 1];
    }
    EXPECT_EQ (log.messages().size(), (int) std::size (refused)) << "one line per refusal";

    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), -2.0f);
    EXPECT_EQ (log.messages().size(), (int) std::size (refused)) << "a state taken leaves no line";
}

// XML that crashes JUCE's reader (entities that expand without end, an unclosed quote before deep nesting)
// is refused before the reader sees it, on a host thread with a small stack too.
TEST (PlatformRestore, HostileXmlIsRefusedOnASmallStack)
{
    QuarelProcessor processor;
    setPlain (processor, "a1Gain", 3.0f);
    const auto good = stateWith (-2.0f, 1.0f);
    const std::string text (static_cast<const char*> (good.getData()) + 8);
    const auto cases = hostileXmlDocuments ("QUAREL", text.substr (text.find ("<QUAREL")));

    const LogSandbox log;
    for (const auto& hostile : cases)
    {
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) hostile.text.size());
        block.write (hostile.text.data(), hostile.text.size() + 1);
        restoreOnASmallStack (processor, block.getMemoryBlock());

        EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 3.0f) << hostile.name;
        const auto lines = log.messages();
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Host state refused, nothing changed: ")) << lines[lines.size() - 1];
    }
    EXPECT_EQ (log.messages().size(), (int) cases.size()) << "one line per refusal";
}

// A chunk that names a parameter more than once (a hand-edited or badly merged project): the first child
// for that id restores, everything else restores as usual, and what is saved next restores the same again.
TEST (PlatformRestore, AParameterNamedTwiceRestoresItsFirstValueAndTheRest)
{
    const auto good = stateWith (-2.0f, 1.5f);
    auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize());
    ASSERT_NE (xml, nullptr);
    const auto named = [&] (const char* id, double value) {
        auto* child = new juce::XmlElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
        return child;
    };
    // Later copies of a1Gain after the chunk's own; a level in front of the chunk's own, which then is the
    // later copy; and a parameter this build does not know, twice.
    xml->insertChildElement (named ("unknownParam", 7.0), 0);
    xml->addChildElement (named ("a1Gain", 9.0));
    xml->addChildElement (named ("a1Gain", -9.0));
    xml->insertChildElement (named ("level", 6.0), 3);
    xml->addChildElement (named ("level", -6.0));
    xml->addChildElement (named ("unknownParam", 8.0));
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    const LogSandbox log;
    for (const bool onMessageThread : { true, false })
    {
        SCOPED_TRACE (onMessageThread ? "message thread" : "host thread");
        QuarelProcessor processor;
        if (onMessageThread)
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        else
            restoreOnAnotherThread (processor, chunk);
        ASSERT_TRUE (dispatchUntil ([&] { return ! processor.getPlatform().isRestoreHandOffPending(); }));

        EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), -2.0f) << "the first a1Gain";
        EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 1.5f) << "the rest restores";
        EXPECT_FLOAT_EQ (plainOf (processor, "level"), 6.0f) << "the first level, wherever it stands";
        EXPECT_FLOAT_EQ (treeValue (processor, "a1Gain"), -2.0f) << "the parameter state holds the same child";

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedXml, nullptr);
        int unknown = 0, gains = 0;
        for (const auto* child : savedXml->getChildIterator())
        {
            unknown += child->getStringAttribute ("id") == "unknownParam" ? 1 : 0;
            gains += child->getStringAttribute ("id") == "a1Gain" ? 1 : 0;
        }
        EXPECT_EQ (gains, 1);
        EXPECT_EQ (unknown, 1) << "an unknown parameter travels on once, with its first value";
        EXPECT_DOUBLE_EQ (savedXml->getChildByAttribute ("id", "unknownParam")->getDoubleAttribute ("value"), 7.0);

        QuarelProcessor again;
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < processor.getParameters().size(); ++i)
            EXPECT_EQ (again.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue()) << processor.getParameters()[i]->getName (64);
    }

    const auto lines = log.messages();
    ASSERT_EQ (lines.size(), 2) << "one line per restore";
    EXPECT_EQ (lines[0], "Host state names level, a1Gain, unknownParam more than once: the first value of each was restored");
}
