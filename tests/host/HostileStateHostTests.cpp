#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"
#include "../unit/HostileXml.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstdio>
#include <cstring>
#include <optional>

// A project whose saved state holds XML that crashes JUCE's reader (a document type whose entity names
// itself, an unclosed quote in front of deep nesting): both plug-ins, as a DAW loads them, refuse each
// state, keep what they had, say why in the log, and the host lives on.
namespace
{
using namespace claptest;

// How many loads the plug-ins' log in this home says were refused.
int refusalsIn (const OwnHome& home)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (home.logFile().loadFileAsString()))
        n += line.contains ("Host state refused, nothing changed: ") ? 1 : 0;
    return n;
}

std::string textOfBlock (const void* data, size_t size)
{
    EXPECT_GT (size, 9u);
    const auto* text = static_cast<const char*> (data) + 8;
    return std::string (text, ::strnlen (text, size - 8));
}

// Each case as a whole state: the XML text in the block the plug-ins save.
std::vector<HostileXml> hostileStates (const std::string& savedText)
{
    const auto start = savedText.find ("<QUAREL");
    EXPECT_NE (start, std::string::npos);
    return hostileXmlDocuments ("QUAREL", savedText.substr (start));
}
}

TEST (HostileStates, Vst3RefusesEachAndKeepsItsState)
{
    const OwnHome home;
    auto plugin = vst3loading::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto params = vst3loading::ownParameters (*plugin);
    params[2]->setValueNotifyingHost (0.8f);

    // The host keeps the plug-in's own bytes (its IComponent state) in an XML block of its own.
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (head, nullptr);
    auto* component = head->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock own;
    ASSERT_TRUE (own.fromBase64Encoding (component->getAllSubText()));

    const auto cases = hostileStates (textOfBlock (own.getData(), own.getSize()));
    for (const auto& hostile : cases)
    {
        component->deleteAllTextElements();
        component->addTextElement (xmlBlock (hostile.text).toBase64Encoding());
        juce::MemoryBlock project;
        juce::AudioProcessor::copyXmlToBinary (*head, project);
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f) << hostile.name;
    }
    EXPECT_EQ (refusalsIn (home), (int) cases.size()) << home.logFile().loadFileAsString();

    // The host's own state still loads.
    params[2]->setValueNotifyingHost (0.1f);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f);
}

TEST_F (ClapHost, HostileStatesAreRefusedAndChangeNothing)
{
    const OwnHome home;

    InputEvents events;
    events.param (clap.idOf ("A Low Gain"), 0.9);
    clap.flush (events);
    const auto good = savedState (clap);
    const auto before = clap.allValues();

    ASSERT_EQ (clapFrame (payloadOf (good)), good) << "the frame as the plug-in writes it";
    const auto payload = payloadOf (good);
    const auto cases = hostileStates (textOfBlock (payload.getData(), payload.getSize()));
    for (const auto& hostile : cases)
    {
        EXPECT_FALSE (loadState (clap, clapFrame (xmlBlock (hostile.text)))) << hostile.name;
        EXPECT_EQ (clap.allValues(), before) << hostile.name;
    }
    EXPECT_EQ (refusalsIn (home), (int) cases.size()) << home.logFile().loadFileAsString();

    ASSERT_TRUE (loadState (clap, good));
    EXPECT_NEAR (clap.value (clap.idOf ("A Low Gain")), 0.9, 1e-6);
}

// A project from elsewhere whose state is far larger than ours, or built to cost a reader time (a hundred
// thousand attributes, a million elements, 64 MiB, a megabyte of references): each is refused with one log
// line or taken, within seconds on the host's thread, and every value stays as it was. What the plug-in saves
// afterwards loads again.
namespace
{
constexpr double secondsAllowed = 5.0;

// Bytes in memory as a VST3 stream that knows its size, as DAWs hand a stored state to IComponent::setState
// (JUCE's wrapper then reads it in one go).
class BytesStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit BytesStream (juce::MemoryBlock b) : bytes (std::move (b)) {}

    size_t size() const { return bytes.getSize(); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            *object = static_cast<Steinberg::IBStream*> (this);
        else if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
            *object = static_cast<Steinberg::ISizeableStream*> (this);
        else
            *object = nullptr;

        if (*object == nullptr)
            return Steinberg::kNoInterface;
        addRef();
        return Steinberg::kResultOk;
    }

    // Lives on the test's stack: the count only has to balance.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& streamSize) override
    {
        streamSize = (Steinberg::int64) bytes.getSize();
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto n = (size_t) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) (bytes.getSize() - position), (Steinberg::int64) numBytes);
        std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kResultFalse; }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (Steinberg::int64) position : (Steinberg::int64) bytes.getSize();
        position = (size_t) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) bytes.getSize(), base + pos);
        if (result != nullptr)
            *result = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

private:
    juce::MemoryBlock bytes;
    size_t position = 0;
    Steinberg::uint32 references = 1;
};

template <typename Load>
double secondsFor (Load&& load)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    load();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

void expectRefusedOnceOrTaken (const OwnHome& home, int& refusals, const HostileXml& large, std::optional<bool> hostTold)
{
    const auto now = refusalsIn (home);
    EXPECT_LE (now - refusals, 1) << large.name;
    if (hostTold.has_value())
        EXPECT_EQ (*hostTold, now == refusals) << large.name << ": the host was told otherwise than the log says";
    std::printf ("  %s: %s\n", large.name, now > refusals ? "refused" : "taken");
    refusals = now;
}
}

TEST (HostileStates, Vst3TakesOrRefusesEachLargeStateWithinSeconds)
{
    const OwnHome home;
    auto plugin = vst3loading::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto params = vst3loading::ownParameters (*plugin);
    params[2]->setValueNotifyingHost (0.8f);
    auto* component = vst3loading::componentOf (*plugin);
    ASSERT_NE (component, nullptr);

    int refusals = 0;
    for (const auto& large : largeXmlDocuments ("QUAREL"))
    {
        // As a DAW hands the plug-in the bytes it stored (JUCE's own project wrapping would only add its time).
        BytesStream stream (xmlBlock (large.text));
        const auto seconds = secondsFor ([&] { component->setState (&stream); });
        std::printf ("VST3 IComponent::setState, %s: %.3f s (%d bytes)\n", large.name, seconds, (int) stream.size());
        EXPECT_LT (seconds, secondsAllowed) << large.name;
        EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f) << large.name;
        expectRefusedOnceOrTaken (home, refusals, large, std::nullopt);

        // What it saves now loads again without a word in the log.
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (refusalsIn (home), refusals) << large.name << ": the state saved after it was refused";
        EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f) << large.name;
    }
}

TEST_F (ClapHost, TakesOrRefusesEachLargeStateWithinSeconds)
{
    const OwnHome home;
    InputEvents events;
    events.param (clap.idOf ("A Low Gain"), 0.9);
    clap.flush (events);
    const auto before = clap.allValues();

    int refusals = 0;
    for (const auto& large : largeXmlDocuments ("QUAREL"))
    {
        const auto frame = clapFrame (xmlBlock (large.text));
        bool loaded = false;
        const auto seconds = secondsFor ([&] { loaded = loadState (clap, frame); });
        std::printf ("CLAP state.load, %s: %.3f s (%d bytes)\n", large.name, seconds, (int) frame.size());
        EXPECT_LT (seconds, secondsAllowed) << large.name;
        EXPECT_EQ (clap.allValues(), before) << large.name;
        expectRefusedOnceOrTaken (home, refusals, large, loaded);

        const auto saved = savedState (clap);
        EXPECT_TRUE (loadState (clap, saved)) << large.name << ": the state saved after it";
        EXPECT_EQ (refusalsIn (home), refusals) << large.name;
        EXPECT_EQ (clap.allValues(), before) << large.name;
    }
}
