#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

// A project whose stored state was cut short (a full disk, a damaged file, a host that lost the tail of a
// stream). At every cut length either the whole state comes back or the load is refused: nothing
// changes, the plug-in's log says why, and CLAP's load says so to the host. Never a project that
// "loaded" without its values. One instance per format takes every cut in turn.
namespace
{
using namespace claptest;

/** The plug-in's log, read where a load left it. */
class PluginLog
{
public:
    /** The line the last load wrote, empty when it wrote none. */
    juce::String lineSinceLastCall()
    {
        const auto size = file.getSize();
        if (size == mark)
            return {};
        mark = size;

        // Only the tail: the log grows by a line per refusal. A rotation leaves a shorter file.
        juce::FileInputStream in (file);
        in.setPosition (juce::jmax ((juce::int64) 0, size - 4096));
        auto lines = juce::StringArray::fromLines (in.readEntireStreamAsString());
        lines.removeEmptyStrings();
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].substring (20); // after the time stamp
    }

    static bool isRefusal (const juce::String& line) { return line.startsWith ("Host state refused, nothing changed: "); }

private:
    const juce::File file { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Vesk DSP/QUAREL EQ/logs/quarel.log") };
    juce::int64 mark = file.getSize();
};

/**
    The outcome of one load of a cut state, as the sweep counts it. A load that neither restored every
    value nor left every value alone with a refusal in the log is a failure, named with its cut length.
*/
struct Sweep
{
    int restored = 0, refused = 0;
    size_t firstRestored = 0;

    template <typename Values>
    bool judge (size_t cut, const Values& now, const Values& project, const Values& instance, const juce::String& logLine,
                std::optional<bool> hostTold)
    {
        if (now == project)
        {
            ++restored;
            firstRestored = firstRestored == 0 ? cut : firstRestored;
            EXPECT_TRUE (logLine.isEmpty()) << "cut " << cut << " restored, yet logged: " << logLine;
            EXPECT_NE (hostTold, std::optional<bool> (false)) << "cut " << cut << " restored, yet the host heard it was refused";
            return true;
        }
        ++refused;
        EXPECT_EQ (now, instance) << "cut " << cut << ": some values changed, not all";
        EXPECT_TRUE (PluginLog::isRefusal (logLine)) << "cut " << cut << " left the project's values behind, log: \"" << logLine << "\"";
        EXPECT_NE (hostTold, std::optional<bool> (true)) << "cut " << cut << ": the host heard the project loaded";
        return false;
    }
};

//==============================================================================
// JUCE's VST3 hosting keeps the plug-in's own block (IComponent) inside its XML; a host that cut the
// plug-in's stream hands that cut block to the plug-in's setState.
struct Vst3CutRig
{
    Vst3CutRig() : plugin (vst3loading::loadPlugin())
    {
        if (plugin != nullptr)
            params = vst3loading::ownParameters (*plugin);
    }

    // Every parameter but bypass and the channel mode away from its default; `shift` gives another set.
    void setValues (float shift)
    {
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            if (p == plugin->getBypassParameter() || p->getName (64) == "Channel Mode")
                continue;
            const float fraction = std::fmod (0.137f * (float) (i + 1) + shift, 1.0f);
            const int steps = p->getNumSteps();
            const bool stepped = p->isDiscrete() && steps > 1 && steps < 1000;
            p->setValue (stepped ? (float) ((i + (int) (shift * 2.0f)) % steps) / (float) (steps - 1) : fraction);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    std::vector<float> values() const
    {
        std::vector<float> result;
        for (auto* p : params)
            result.push_back (p->getValue());
        return result;
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { plugin->setStateInformation (block.getData(), (int) block.getSize()); }

    // The host's block with the plug-in's own block in it replaced by `component`.
    static juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlock, const void* component, size_t size)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
        auto* child = xml->getChildByName ("IComponent");
        child->deleteAllChildElements();
        child->addTextElement (juce::MemoryBlock (component, size).toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    static juce::MemoryBlock componentState (const juce::MemoryBlock& hostBlock)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
        juce::MemoryBlock component;
        if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
            component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        return component;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> params;
};

template <typename Values>
int differing (const Values& a, const Values& b)
{
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}
}

TEST (StateCutHost, Vst3EveryCutOfAProjectRestoresWholeOrIsRefused)
{
    const OwnHome home;
    Vst3CutRig rig;
    ASSERT_NE (rig.plugin, nullptr);

    rig.setValues (0.0f);
    const auto projectBlock = rig.save();
    const auto project = rig.values();
    rig.setValues (0.5f);
    const auto instanceBlock = rig.save();
    const auto instance = rig.values();
    ASSERT_GE (differing (project, instance), (int) project.size() - 3) << "the two sets must tell a partial load apart";

    const auto component = Vst3CutRig::componentState (projectBlock);
    ASSERT_GT (component.getSize(), 1000u);

    PluginLog log;
    Sweep sweep;
    for (size_t cut = 1; cut <= component.getSize(); ++cut)
    {
        rig.restore (Vst3CutRig::withComponentState (projectBlock, component.getData(), cut));
        // JUCE's VST3 wrapper tells the host nothing of a refusal: the values and the log are all there is.
        if (sweep.judge (cut, rig.values(), project, instance, log.lineSinceLastCall(), std::nullopt))
        {
            rig.restore (instanceBlock);
            ASSERT_EQ (rig.values(), instance) << "back to the instance's values after cut " << cut;
            log.lineSinceLastCall();
        }
        if (testing::Test::HasFailure())
            break;
    }

    // Whole from the last byte of our text on (the zero byte after it, then the data JUCE's wrapper
    // appends, which it takes off again only while that is whole); every shorter cut refused.
    const auto textEnd = 8 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
    EXPECT_EQ (sweep.firstRestored, textEnd);
    EXPECT_EQ (sweep.restored, (int) (component.getSize() - textEnd + 1));
    EXPECT_EQ (sweep.refused, (int) textEnd - 1);
}

TEST (StateCutHost, ClapEveryCutOfAProjectLoadsWholeOrIsRefused)
{
    const OwnHome home;
    Module module;
    Host host;
    Instance clap (module, host);
    ASSERT_NE (clap.plugin, nullptr);
    ASSERT_TRUE (clap.plugin->init (clap.plugin));

    const auto mode = clap.idOf ("Channel Mode");
    const auto setValues = [&] (double shift) {
        InputEvents events;
        for (uint32_t i = 0; i < clap.paramCount(); ++i)
        {
            const auto info = clap.info (i);
            if ((info.flags & CLAP_PARAM_IS_BYPASS) != 0 || info.id == mode)
                continue;
            const double fraction = std::fmod (0.137 * (i + 1) + shift, 1.0);
            const auto steps = (uint32_t) std::lround (info.max_value - info.min_value) + 1;
            events.param (info.id, (info.flags & CLAP_PARAM_IS_STEPPED) != 0
                                       ? info.min_value + (double) ((i + (uint32_t) (shift * 2.0)) % steps)
                                       : info.min_value + fraction * (info.max_value - info.min_value));
        }
        clap.flush (events);
    };

    setValues (0.0);
    const auto projectStream = savedState (clap);
    const auto project = clap.allValues();
    setValues (0.5);
    const auto instanceStream = savedState (clap);
    const auto instance = clap.allValues();
    ASSERT_GE (differing (project, instance), (int) project.size() - 3) << "the two sets must tell a partial load apart";
    ASSERT_GT (projectStream.size(), 1000u);

    const auto framed = [] (const uint8_t* payload, size_t size) { return clapFrame (juce::MemoryBlock (payload, size)); };
    ASSERT_EQ (framed (projectStream.data() + 20, projectStream.size() - 20), projectStream) << "the frame as the plug-in writes it";

    PluginLog log;
    Sweep sweep;
    const auto sweepCuts = [&] (const char* what, size_t length, const std::function<std::vector<uint8_t> (size_t)>& cutAt) {
        SCOPED_TRACE (what);
        for (size_t cut = 1; cut <= length && ! testing::Test::HasFailure(); ++cut)
        {
            const bool loaded = loadState (clap, cutAt (cut));
            if (sweep.judge (cut, clap.allValues(), project, instance, log.lineSinceLastCall(), loaded))
            {
                ASSERT_TRUE (loadState (clap, instanceStream));
                log.lineSinceLastCall();
            }
        }
    };

    // The stream cut as a host would cut it: the frame's own length and checksum see it.
    sweepCuts ("the stream cut", projectStream.size(), [&] (size_t cut) {
        return std::vector<uint8_t> (projectStream.begin(), projectStream.begin() + (long) cut);
    });
    EXPECT_EQ (sweep.restored, 1) << "only the whole stream";
    EXPECT_EQ (sweep.firstRestored, projectStream.size());

    // Our block cut before it was framed: the frame is whole, and only the block's own length can tell.
    sweep = {};
    const auto* payload = projectStream.data() + 20;
    sweepCuts ("the block cut inside a whole frame", projectStream.size() - 20, [&] (size_t cut) { return framed (payload, cut); });
    EXPECT_EQ (sweep.restored, 2) << "the whole block, and the block without its closing zero byte";
    EXPECT_EQ (sweep.firstRestored, projectStream.size() - 21);
}
