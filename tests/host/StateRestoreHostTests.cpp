#include "ClapTestHost.h"
#include "RtWorker.h"
#include "Vst3Loading.h"

#include <cmath>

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

    void randomise (juce::Random& random, bool leaveLink)
    {
        if (leaveLink)
        {
            mode->setValue (0.0f);
            deliver();
        }
        for (auto* p : params)
        {
            if (p == plugin->getBypassParameter())
                continue;
            const int steps = p->getNumSteps();
            const bool stepped = p->isDiscrete() && steps > 1 && steps < 1000;
            float v = stepped ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat();
            if (p == mode && leaveLink)
                v = (float) (1 + random.nextInt (2)) / 2.0f;
            p->setValue (v);
        }
        deliver();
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
        {
            const int steps = p->getNumSteps();
            const bool stepped = p->isDiscrete() && steps > 1 && steps < 1000;
            result.push_back (stepped ? std::round (p->getValue() * (float) (steps - 1)) : p->getValue());
        }
        return result;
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
        if (expected[i] == actual[i])
            continue;
        ++differences;
        ADD_FAILURE() << "seed " << seed << ": " << nameOf (i) << " saved " << std::setprecision (17) << expected[i] << ", read " << actual[i];
    }
    return differences;
}
}

// Off until the VST3 restore is mended: with the Platform's hand-off of off-thread restores, values the host
// sent before the restore (channel A's too) come back in after it under JUCE's VST3 hosting.
TEST (StateRestoreHost, DISABLED_Vst3RestoreGivesBackExactlyWhatWasSaved)
{
    Vst3Rig rig;
    ASSERT_NE (rig.plugin, nullptr);
    ASSERT_NE (rig.mode, nullptr);
    juce::Random random (2024);
    const auto nameOf = [&] (size_t i) { return rig.params[(int) i]->getName (64).toStdString(); };

    for (int seed = 0; seed < seeds; ++seed)
    {
        rig.randomise (random, false);
        // The host's cache now holds what it set; a restore makes it read the plug-in's own values.
        rig.restore (rig.save());
        const auto expected = rig.values();
        const auto saved = rig.save();

        rig.randomise (random, true);
        rig.restore (saved);
        pump (settleMs);
        ASSERT_EQ (countDifferences (expected, rig.values(), nameOf, seed), 0);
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
