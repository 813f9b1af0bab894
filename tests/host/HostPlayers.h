#pragma once

#include "ClapTestHost.h"
#include "Vst3Loading.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// The built VST3 and CLAP behind one interface, for tests that play either the same way.
namespace hostplayers
{
using namespace claptest;

constexpr int blockSize = 256;

// One plug-in instance as the test plays it: settings by parameter name and text, then blocks of audio.
class Player
{
public:
    virtual ~Player() = default;
    virtual void set (const char* name, const char* text) = 0;
    /** Lets the plug-in's message thread catch up, as a host's main loop does between edits. */
    virtual void settle() = 0;
    /** The host's main loop turns for about ms while the audio waits for its next block. */
    virtual void idle (int ms) = 0;
    /** Selects a host program by name (VST3; false where the format or the plug-in has none of that name). */
    virtual bool selectProgram (const juce::String&) { return false; }
    /** The plug-in's whole state as a host saves it in a project. */
    virtual std::vector<uint8_t> saveState() = 0;
    /** Restores a saved state, as a host does when it opens a project or undoes (true when the plug-in took it). */
    virtual bool loadState (const std::vector<uint8_t>& state) = 0;
    virtual void start (double rate) = 0;
    /** Plays one block in place; pending settings go with it, as host automation does. */
    virtual void play (float* left, float* right, int numSamples) = 0;
    /** Whether the plug-in has asked, since it was last started, to be restarted for a new latency. */
    virtual bool asksForRestart() = 0;
    /** Restarts the plug-in as a host does to take its new latency: processing stopped, deactivated,
        activated and started again (VST3: setProcessing and setActive, through JUCE's hosting).
        whileStopped runs between deactivating and activating: settings made there reach the plug-in
        before it starts again (JUCE's VST3 wrapper takes them at once while stopped; a CLAP host flushes them). */
    virtual void restart (const std::function<void()>& whileStopped = {}) = 0;
    /** Starts an offline export from here, as a host does: the plug-in stopped, put in its offline mode and started. */
    virtual void startExport() = 0;
};

class Vst3Player : public Player
{
public:
    /** offline: the host renders faster than real time (linear phase then waits for its kernels). */
    explicit Vst3Player (bool offline = false) : plugin (vst3loading::loadPlugin()), nonRealtime (offline)
    {
        if (plugin != nullptr)
            for (auto* p : vst3loading::ownParameters (*plugin))
                byName[p->getName (64)] = p;
    }
    ~Vst3Player() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void set (const char* name, const char* text) override
    {
        const auto found = byName.find (name);
        ASSERT_NE (found, byName.end()) << name;
        found->second->setValue (found->second->getValueForText (text));
        valuesOnTheWay() = true;
    }

    void settle() override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        valuesOnTheWay() = false;
    }

    void idle (int ms) override { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    bool selectProgram (const juce::String& name) override
    {
        for (int k = 0; k < plugin->getNumPrograms(); ++k)
            if (plugin->getProgramName (k) == name)
            {
                plugin->setCurrentProgram (k);
                return true;
            }
        return false;
    }

    std::vector<uint8_t> saveState() override
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto* bytes = static_cast<const uint8_t*> (state.getData());
        return { bytes, bytes + state.getSize() };
    }

    bool loadState (const std::vector<uint8_t>& state) override
    {
        plugin->setStateInformation (state.data(), (int) state.size());
        return true;
    }

    void start (double rate) override
    {
        // The values reach the plug-in before it prepares, so that it starts in them (one message
        // thread serves every instance: once settled, values set before are there).
        if (valuesOnTheWay())
            settle();
        plugin->setNonRealtime (nonRealtime);
        plugin->prepareToPlay (rate, blockSize);
        sampleRate = rate;
        startedAt (latencyNow());
    }

    // A host hears of a new latency through restartComponent on its message thread: JUCE's wrapper sends one
    // for every latency that differs from the last it announced, a prepare's too, and this host restarts once
    // for each. Read here from the plug-in's processor after each block, so that an export restarts on the
    // same block every time.
    bool asksForRestart() override { return unanswered > 0; }

    void restart (const std::function<void()>& whileStopped) override
    {
        plugin->releaseResources();
        if (whileStopped)
            whileStopped();
        plugin->prepareToPlay (sampleRate, blockSize);
        unanswered = std::max (0, unanswered - 1);
        noteLatency();
    }

    void startExport() override
    {
        plugin->releaseResources();
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (sampleRate, blockSize);
        startedAt (latencyNow());
    }

    int latencyNow() const { return vst3loading::processorLatency (*plugin); }

    void play (float* left, float* right, int numSamples) override
    {
        float* channels[] = { left, right };
        juce::AudioBuffer<float> buffer (channels, 2, numSamples);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        noteLatency();
    }

    void startedAt (int latency)
    {
        announced = latency;
        unanswered = 0;
    }

    void noteLatency()
    {
        if (latencyNow() != announced)
        {
            announced = latencyNow();
            ++unanswered;
        }
    }

    static bool& valuesOnTheWay()
    {
        static bool onTheWay = false;
        return onTheWay;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    const bool nonRealtime;
    double sampleRate = 48000.0;
    int announced = 0;  // the latency the host was last told of
    int unanswered = 0; // announcements not yet answered by a restart
};

class ClapPlayer : public Player
{
public:
    /** offline: the host renders through the render extension (linear phase then waits for its kernels). */
    explicit ClapPlayer (bool offline = false)
    {
        ready = instance.plugin != nullptr && instance.plugin->init (instance.plugin)
                && (! offline || instance.setRenderMode (CLAP_RENDER_OFFLINE));
    }
    ~ClapPlayer() override
    {
        if (active)
        {
            instance.plugin->stop_processing (instance.plugin);
            instance.plugin->deactivate (instance.plugin);
        }
    }

    void set (const char* name, const char* text) override
    {
        const clap_id id = instance.idOf (name);
        double value = 0.0;
        EXPECT_TRUE (instance.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->text_to_value (instance.plugin, id, text, &value)) << name;
        pending.param (id, value);
        if (! active)
        {
            instance.flush (pending);
            pending.clear();
        }
    }

    void settle() override { instance.runHostLoop (host, [] { return false; }, 50); }
    // The plug-in's main-thread work is served after every block (play).
    void idle (int ms) override { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

    void start (double rate) override
    {
        active = instance.plugin->activate (instance.plugin, rate, 1, blockSize) && instance.plugin->start_processing (instance.plugin);
        ASSERT_TRUE (active);
        sampleRate = rate;
        restartsAsked = host.restartRequests;
    }

    bool asksForRestart() override { return host.restartRequests != restartsAsked; }

    std::vector<uint8_t> saveState() override { return savedState (instance); }
    bool loadState (const std::vector<uint8_t>& state) override { return claptest::loadState (instance, state); }

    void restart (const std::function<void()>& whileStopped) override
    {
        instance.plugin->stop_processing (instance.plugin);
        instance.plugin->deactivate (instance.plugin);
        active = false;
        if (whileStopped)
            whileStopped();
        start (sampleRate);
    }

    void startExport() override
    {
        instance.plugin->stop_processing (instance.plugin);
        instance.plugin->deactivate (instance.plugin);
        ASSERT_TRUE (instance.setRenderMode (CLAP_RENDER_OFFLINE));
        start (sampleRate);
    }

    void play (float* left, float* right, int numSamples) override
    {
        Audio audio ((uint32_t) numSamples);
        std::copy (left, left + numSamples, audio.in[0].begin());
        std::copy (right, right + numSamples, audio.in[1].begin());
        OutputEvents out;
        ASSERT_EQ (audio.run (instance.plugin, pending, out), CLAP_PROCESS_CONTINUE);
        pending.clear();
        std::copy (audio.out[0].begin(), audio.out[0].end(), left);
        std::copy (audio.out[1].begin(), audio.out[1].end(), right);
        // The host's main loop turns between blocks: the plug-in's message-thread work runs, as in a DAW.
        instance.serveOnce (host, 0);
    }

    Module module;
    Host host;
    Instance instance { module, host };
    InputEvents pending;
    bool ready = false;
    bool active = false;
    double sampleRate = 48000.0;
    int restartsAsked = 0;
};

/** Plays one block of noise, a quarter of full scale on each side, and appends what comes out, interleaved. */
inline void playNoiseBlock (Player& player, juce::Random& random, std::vector<float>& output)
{
    float left[blockSize], right[blockSize];
    for (int i = 0; i < blockSize; ++i)
    {
        left[i] = 0.25f * (2.0f * random.nextFloat() - 1.0f);
        right[i] = 0.25f * (2.0f * random.nextFloat() - 1.0f);
    }
    player.play (left, right, blockSize);
    for (int i = 0; i < blockSize; ++i)
        output.insert (output.end(), { left[i], right[i] });
}

inline std::unique_ptr<Player> makePlayer (bool clap, bool offline = false)
{
    if (clap)
    {
        auto player = std::make_unique<ClapPlayer> (offline);
        return player->ready ? std::move (player) : nullptr;
    }
    auto player = std::make_unique<Vst3Player> (offline);
    return player->plugin != nullptr ? std::move (player) : nullptr;
}
}
