#include "ClapTestHost.h"
#include "RtWorker.h"
#include "Vst3Loading.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <map>

// A host's state check, as validators run it on both plug-ins: random values (Channel Mode among
// them) delivered with the audio as automation, a save, other random values, a restore of the saved
// state into the same instance, and every value read back. A restore must give back exactly what was
// saved, even when a change away from Link just asked for the A-to-B copy.
namespace
{
using namespace claptest;

constexpr int seeds = 24;
constexpr int settleMs = 60; // several polls of the plug-in's message-thread work

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

//==============================================================================
struct Vst3Rig
{
    Vst3Rig() : plugin (vst3loading::loadPlugin())
    {
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (48000.0, 256);
        params = vst3loading::ownParameters (*plugin);
        for (auto* p : params)
            if (p->getName (64) == "Channel Mode")
                mode = p;
    }

    ~Vst3Rig()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // The host hands its new values to the plug-in with the next block, on the audio thread.
    void deliver()
    {
        audio.perform ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
        });
    }

    /**
        What a DAW does between one user action and the next: blocks keep coming and the message loops
        run until the values rest. The plug-in's own answer to a change (the A-to-B copy on leaving Link,
        sent to the host as edits) then reaches the host before the host saves or restores: edits a
        plug-in sends while the host is inside its restore are applied by the host after it, in any host.
    */
    void settle()
    {
        std::vector<float> last;
        for (int round = 0, unchanged = 0; round < 200 && (round < 6 || unchanged < 3); ++round)
        {
            deliver();
            pump (10);
            auto now = values();
            unchanged = now == last ? unchanged + 1 : 0;
            last = std::move (now);
        }
    }

    /**
        Sets every parameter but bypass to a random value and returns what each then reads, NaN where
        the host set nothing or where the copy on leaving Link takes the value (channel B).
    */
    std::vector<float> randomise (juce::Random& random, bool leaveLink)
    {
        if (leaveLink)
        {
            mode->setValue (0.0f);
            deliver();
        }
        std::vector<float> sent;
        for (auto* p : params)
        {
            sent.push_back (std::numeric_limits<float>::quiet_NaN());
            if (p == plugin->getBypassParameter())
                continue;
            const int steps = p->getNumSteps();
            float v = isStepped (*p) ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat();
            if (p == mode && leaveLink)
                v = (float) (1 + random.nextInt (2)) / 2.0f;
            p->setValue (v);
            if (! (leaveLink && p->getName (64).startsWith ("B ")))
                sent.back() = reading (*p, v);
        }
        deliver();
        return sent;
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { plugin->setStateInformation (block.getData(), (int) block.getSize()); }

    std::vector<float> values() const
    {
        std::vector<float> result;
        for (auto* p : params)
            result.push_back (reading (*p, p->getValue()));
        return result;
    }

    static bool isStepped (const juce::AudioProcessorParameter& p)
    {
        return p.isDiscrete() && p.getNumSteps() > 1 && p.getNumSteps() < 1000;
    }

    // Switches and choices read as their steps.
    static float reading (const juce::AudioProcessorParameter& p, float normalised)
    {
        return isStepped (p) ? std::round (normalised * (float) (p.getNumSteps() - 1)) : normalised;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> params;
    juce::AudioProcessorParameter* mode = nullptr;
    rtcheck::Worker audio;
};

//==============================================================================
struct ClapRig
{
    ClapRig()
    {
        if (clap.plugin == nullptr || ! clap.plugin->init (clap.plugin))
            return;
        ready = clap.plugin->activate (clap.plugin, 48000.0, 1, 256) && clap.plugin->start_processing (clap.plugin);
        mode = clap.idOf ("Channel Mode");
    }

    ~ClapRig()
    {
        if (ready)
        {
            clap.plugin->stop_processing (clap.plugin);
            clap.plugin->deactivate (clap.plugin);
        }
    }

    void deliver (const InputEvents& events)
    {
        audio.perform ([&] {
            Audio block (256);
            OutputEvents out;
            block.run (clap.plugin, events, out);
        });
    }

    void randomise (juce::Random& random, bool leaveLink)
    {
        if (leaveLink)
        {
            InputEvents link;
            link.param (mode, 0.0);
            deliver (link);
        }
        InputEvents events;
        for (uint32_t i = 0; i < clap.paramCount(); ++i)
        {
            const auto info = clap.info (i);
            if (info.flags & CLAP_PARAM_IS_BYPASS)
                continue;
            double v = (info.flags & CLAP_PARAM_IS_STEPPED) ? (double) random.nextInt ((int) info.max_value + 1) : (double) random.nextFloat();
            if (info.id == mode && leaveLink)
                v = 1.0 + random.nextInt (2);
            events.param (info.id, v);
        }
        deliver (events);
    }

    std::vector<uint8_t> save() const
    {
        ByteStream stream;
        EXPECT_TRUE (clap.ext<clap_plugin_state_t> (CLAP_EXT_STATE)->save (clap.plugin, &stream.out));
        return stream.bytes;
    }

    static bool load (const Instance& instance, const std::vector<uint8_t>& bytes)
    {
        ByteStream stream (5);
        stream.bytes = bytes;
        return instance.ext<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance.plugin, &stream.in);
    }

    void serve (int ms) { clap.runHostLoop (host, [] { return false; }, ms); }

    Module module;
    Host host;
    Instance clap { module, host };
    bool ready = false;
    clap_id mode = CLAP_INVALID_ID;
    rtcheck::Worker audio;
};

template <typename Values>
int countDifferences (const Values& expected, const Values& actual, const std::function<std::string (size_t)>& nameOf, int seed)
{
    int differences = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (std::isnan (expected[i]) || expected[i] == actual[i])
            continue;   // NaN: nothing expected
        ++differences;
        ADD_FAILURE() << "seed " << seed << ": " << nameOf (i) << " saved " << std::setprecision (17) << expected[i] << ", read " << actual[i];
    }
    return differences;
}
}

// JUCE's VST3 wrapper runs the plug-in's message thread beside the host's, so each restore here
// hands its tree work over to that thread while the host goes on.
TEST (StateRestoreHost, Vst3RestoreGivesBackExactlyWhatWasSaved)
{
    Vst3Rig rig;
    ASSERT_NE (rig.plugin, nullptr);
    ASSERT_NE (rig.mode, nullptr);
    juce::Random random (2024);
    const auto nameOf = [&] (size_t i) { return rig.params[(int) i]->getName (64).toStdString(); };

    for (int seed = 0; seed < seeds; ++seed)
    {
        rig.randomise (random, false);
        rig.settle();
        // The host's cache now holds what it set; a restore makes it read the plug-in's own values.
        rig.restore (rig.save());
        const auto expected = rig.values();
        const auto saved = rig.save();

        // Set while the plug-in's message thread may still finish the restore above: they must stay.
        const auto sent = rig.randomise (random, true);
        rig.settle();
        ASSERT_EQ (countDifferences (sent, rig.values(), nameOf, seed), 0) << "values set right after a restore";
        rig.restore (saved);
        rig.settle();
        ASSERT_EQ (countDifferences (expected, rig.values(), nameOf, seed), 0);
        ASSERT_TRUE (rig.save() == saved) << "seed " << seed << ": the plug-in's own state differs from the one restored";
    }
}

// A project saved and opened again: the host sets values as it does (normalised, some of them ones
// that the parameter's own conversions round, like 0.2 on a logarithmic frequency and 0.123456791 on
// Level), saves, and restores the state into a new instance. Hosts compare what they read before and
// after to tell whether the project changed: every value must come back bit for bit.
TEST (StateRestoreHost, Vst3ValuesSetByTheHostComeBackBitForBitInAFreshInstance)
{
    juce::Random random (33);
    for (int round = 0; round < 4; ++round)
    {
        Vst3Rig first;
        ASSERT_NE (first.plugin, nullptr);
        const std::map<juce::String, float> chosen { { "A Low Freq", 0.2f }, { "Level", 0.123456791f } };
        for (auto* p : first.params)
        {
            if (p == first.plugin->getBypassParameter())
                continue;
            const int steps = p->getNumSteps();
            const auto it = chosen.find (p->getName (64));
            p->setValue (it != chosen.end() ? it->second
                         : Vst3Rig::isStepped (*p) ? (float) random.nextInt (steps) / (float) (steps - 1)
                                                   : (float) random.nextDouble());
        }
        first.settle();

        std::vector<float> expected;
        for (auto* p : first.params)
            expected.push_back (p->getValue());
        const auto saved = first.save();

        Vst3Rig fresh;
        ASSERT_NE (fresh.plugin, nullptr);
        fresh.restore (saved);
        fresh.settle();
        for (int i = 0; i < fresh.params.size(); ++i)
        {
            const auto name = fresh.params[i]->getName (64);
            EXPECT_EQ (fresh.params[i]->getValue(), expected[(size_t) i]) << "round " << round << ": " << name << std::setprecision (9)
                                                                        << " saved " << expected[(size_t) i] << ", read " << fresh.params[i]->getValue();
            if (const auto it = chosen.find (name); it != chosen.end())
                EXPECT_EQ (expected[(size_t) i], it->second) << name << " as the host set it";
        }
    }
}

TEST (StateRestoreHost, ClapRestoreGivesBackExactlyWhatWasSaved)
{
    ClapRig rig;
    ASSERT_TRUE (rig.ready);
    juce::Random random (2025);
    const auto nameOf = [&] (size_t i) { return std::string (rig.clap.info ((uint32_t) i).name); };

    for (int seed = 0; seed < seeds; ++seed)
    {
        rig.randomise (random, false);
        const auto expected = rig.clap.allValues();
        const auto saved = rig.save();

        rig.randomise (random, true);
        ASSERT_TRUE (ClapRig::load (rig.clap, saved));
        rig.serve (settleMs);
        ASSERT_EQ (countDifferences (expected, rig.clap.allValues(), nameOf, seed), 0) << "same instance";

        Instance fresh (rig.module, rig.host);
        ASSERT_TRUE (fresh.plugin->init (fresh.plugin));
        ASSERT_TRUE (ClapRig::load (fresh, saved));
        ASSERT_EQ (countDifferences (expected, fresh.allValues(), nameOf, seed), 0) << "fresh instance";
    }
}
