#include "ClapTestHost.h"
#include "RtReport.h"
#include "RtWorker.h"
#include "Vst3Loading.h"

#include <chrono>
#include <map>
#include <thread>

// Drives the built VST3 and CLAP the way a DAW does, with the audio on a thread of its own and automation
// from another, and checks that the plug-in's audio thread allocates, frees, locks and waits for nothing in
// any mode, under automation of every parameter and under MIDI control changes.
namespace rtcheck
{
constexpr int maxBlock = 2048;
// Block sizes a host may send, cycled through within every stage.
constexpr int blockSizes[] = { 512, 32, 128, 2048, 17, 1, 480, 64 };

struct ControlChange
{
    int channel, controller, value, time;
};

template <typename Map>
std::vector<juce::String> keysOf (const Map& map)
{
    std::vector<juce::String> keys;
    for (const auto& entry : map)
        keys.push_back (entry.first);
    return keys;
}

// One loaded plug-in of either format, prepared for playback. Parameters are addressed by name and set as
// normalised values; a change reaches the plug-in with the next block, on the audio thread.
class Session
{
public:
    virtual ~Session() = default;
    virtual const char* moduleName() const = 0;
    virtual std::vector<juce::String> parameterNames() const = 0;
    virtual float defaultValue (const juce::String& name) const = 0;
    virtual void automate (const juce::String& name, float normalised) = 0;
    /** Processes the buffer in place on the audio worker, inside the probe's audio scope. */
    virtual void process (juce::AudioBuffer<float>& buffer, const std::vector<ControlChange>& midi) = 0;
    /** Gives the plug-in's message thread its turn between blocks. */
    virtual void serveMainThread() = 0;

protected:
    Worker audio;
};

class Vst3Session : public Session
{
public:
    explicit Vst3Session (double rate)
    {
        plugin = vst3loading::loadPlugin (rate, maxBlock);
        if (plugin == nullptr)
            return;
        for (auto* p : plugin->getParameters())
            if (! p->getName (64).startsWith ("MIDI CC"))
                params[p->getName (64)] = p;
        plugin->prepareToPlay (rate, maxBlock);
    }

    ~Vst3Session() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool loaded() const { return plugin != nullptr; }
    const char* moduleName() const override { return "QUAREL EQ.so"; }

    std::vector<juce::String> parameterNames() const override { return keysOf (params); }

    float defaultValue (const juce::String& name) const override { return params.at (name)->getDefaultValue(); }

    // From the host's automation thread: JUCE's host then hands the change to the plug-in with the next
    // block, as a DAW's automation lane does. (From the message thread it would reach the plug-in's
    // controller on that thread first.)
    void automate (const juce::String& name, float normalised) override
    {
        auto* p = params.at (name);
        automation.perform ([&] { p->setValue (normalised); });
    }

    void process (juce::AudioBuffer<float>& buffer, const std::vector<ControlChange>& midi) override
    {
        midiBuffer.clear();
        for (const auto& cc : midi)
            midiBuffer.addEvent (juce::MidiMessage::controllerEvent (cc.channel, cc.controller, cc.value), cc.time);
        audio.perform ([&] {
            rtprobe::AudioScope scope;
            plugin->processBlock (buffer, midiBuffer);
        });
    }

    void serveMainThread() override { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> params;
    juce::MidiBuffer midiBuffer;
    Worker automation;
};

class ClapSession : public Session
{
public:
    explicit ClapSession (double rate)
    {
        if (instance.plugin == nullptr || ! instance.plugin->init (instance.plugin))
            return;
        for (uint32_t i = 0; i < instance.paramCount(); ++i)
        {
            const auto info = instance.info (i);
            params[info.name] = info;
        }
        active = instance.plugin->activate (instance.plugin, rate, 1, maxBlock) && instance.plugin->start_processing (instance.plugin);
    }

    ~ClapSession() override
    {
        if (active)
        {
            instance.plugin->stop_processing (instance.plugin);
            instance.plugin->deactivate (instance.plugin);
        }
    }

    bool loaded() const { return active; }
    const char* moduleName() const override { return "QUAREL EQ.clap"; }

    std::vector<juce::String> parameterNames() const override { return keysOf (params); }

    float defaultValue (const juce::String& name) const override
    {
        const auto& info = params.at (name);
        return (float) ((info.default_value - info.min_value) / (info.max_value - info.min_value));
    }

    // CLAP hosts send parameter values as events of the next process call.
    void automate (const juce::String& name, float normalised) override
    {
        const auto& info = params.at (name);
        auto value = info.min_value + (double) normalised * (info.max_value - info.min_value);
        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
            value = std::round (value);
        events.param (info.id, value);
    }

    void process (juce::AudioBuffer<float>& buffer, const std::vector<ControlChange>& midi) override
    {
        for (const auto& cc : midi)
            events.midi ((uint8_t) (0xb0 + cc.channel - 1), (uint8_t) cc.controller, (uint8_t) cc.value, (uint32_t) cc.time);
        const int n = buffer.getNumSamples();
        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, audioBuffers.in[(size_t) c].begin());
        audioBuffers.process.frames_count = (uint32_t) n;
        audio.perform ([&] {
            rtprobe::AudioScope scope;
            audioBuffers.run (instance.plugin, events, outEvents);
        });
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, audioBuffers.out[(size_t) c].data(), n);
        events.clear();
        outEvents.seen.clear();
    }

    void serveMainThread() override
    {
        instance.serveOnce (host, 0);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

private:
    claptest::Module module;
    claptest::Host host;
    claptest::Instance instance { module, host };
    std::map<juce::String, clap_param_info_t> params;
    bool active = false;
    claptest::InputEvents events;
    claptest::OutputEvents outEvents;
    claptest::Audio audioBuffers { maxBlock };
};

struct Setting
{
    juce::String name;
    float value;   // normalised
};

float choice (int index, int count) { return (float) index / (float) (count - 1); }
float gainDb (float db) { return (db + 20.0f) / 40.0f; }

// The four bells on one channel; the B channel gets the same where the mode splits the channels.
std::vector<Setting> fourBells (const char* channel)
{
    const juce::String c (channel);
    std::vector<Setting> s;
    const std::pair<const char*, float> bells[] = { { "Low", 4.0f }, { "Warmth", -3.0f }, { "Presence", 3.0f }, { "Air", -4.0f } };
    for (auto [band, db] : bells)
    {
        s.push_back ({ c + " " + band + " Shelf", 0.0f });
        s.push_back ({ c + " " + band + " Gain", gainDb (db) });
    }
    return s;
}

struct Stage
{
    const char* title;
    std::vector<Setting> settings;
};

std::vector<Stage> stages()
{
    auto join = [] (std::vector<Setting> a, const std::vector<Setting>& b) {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    const auto bellsAB = join (fourBells ("A"), fourBells ("B"));
    const auto ms = join ({ { "Channel Mode", choice (2, 3) } }, bellsAB);
    return {
        { "natural 1x", {} },
        { "natural 2x", { { "Oversampling", choice (1, 3) } } },
        { "natural 4x", { { "Oversampling", choice (2, 3) } } },
        { "linear 1x", join ({ { "Phase", 1.0f } }, bellsAB) },
        { "linear 2x", join ({ { "Phase", 1.0f }, { "Oversampling", choice (1, 3) } }, bellsAB) },
        { "linear 4x M/S", join ({ { "Phase", 1.0f }, { "Oversampling", choice (2, 3) } }, ms) },
        { "four bells M/S", ms },
        { "L/R with filters", join ({ { "Channel Mode", choice (1, 3) }, { "A HPF", choice (3, 8) }, { "B LPF", choice (4, 8) } }, bellsAB) },
        { "auto gain", join ({ { "Auto Gain", 1.0f } }, bellsAB) },
        { "auto gain linear", join ({ { "Auto Gain", 1.0f }, { "Phase", 1.0f } }, bellsAB) },
        { "listen A", join ({ { "Listen", choice (1, 3) } }, ms) },
        { "listen B linear", join ({ { "Listen", choice (2, 3) }, { "Phase", 1.0f } }, ms) },
        { "solo 1", join ({ { "Band Solo", choice (1, 5) } }, bellsAB) },
        { "solo 2", join ({ { "Band Solo", choice (2, 5) } }, bellsAB) },
        { "solo 3 linear", join ({ { "Band Solo", choice (3, 5) }, { "Phase", 1.0f } }, bellsAB) },
        { "solo 4", join ({ { "Band Solo", choice (4, 5) } }, bellsAB) },
        { "delta, mix, true gain, steps",
          join ({ { "Delta", 1.0f }, { "Mix", 0.5f }, { "True Gain", 1.0f }, { "Freq Step", choice (1, 3) }, { "Gain Step", choice (2, 4) } }, bellsAB) },
        { "drive hot", join ({ { "Drive", 1.0f }, { "Iron", choice (2, 3) }, { "Level", 0.8f } }, bellsAB) },
        { "EQ out", { { "EQ In", 0.0f } } },
        { "bypass", join ({ { "Bypass", 1.0f } }, bellsAB) },
        { "bypass linear 4x", { { "Bypass", 1.0f }, { "Phase", 1.0f }, { "Oversampling", choice (2, 3) } } },
    };
}

enum class Format { vst3, clap };

struct Run
{
    Format format;
    double rate;
};

std::string nameOf (const Run& run)
{
    return std::string (run.format == Format::vst3 ? "VST3_" : "CLAP_") + std::to_string ((int) run.rate);
}

std::string runName (const ::testing::TestParamInfo<Run>& info) { return nameOf (info.param); }

void PrintTo (const Run& run, std::ostream* out) { *out << nameOf (run); }

class RtSafety : public ::testing::TestWithParam<Run>
{
protected:
    void SetUp() override
    {
        if (! rtprobe::isActive())
            GTEST_SKIP() << "the real-time probe is not linked in this build";

        if (GetParam().format == Format::vst3)
        {
            auto vst3 = std::make_unique<Vst3Session> (rate());
            ASSERT_TRUE (vst3->loaded());
            session = std::move (vst3);
        }
        else
        {
            auto clap = std::make_unique<ClapSession> (rate());
            ASSERT_TRUE (clap->loaded());
            session = std::move (clap);
        }
        rtprobe::clearWatchedRanges();
        ASSERT_TRUE (rtprobe::watchModule (session->moduleName()));
        rtprobe::reset();
    }

    void TearDown() override { session.reset(); }

    double rate() const { return GetParam().rate; }

    // One block: fresh test signal and the block's MIDI, processed on the audio thread; then the
    // main thread gets a moment, as between a DAW's audio callbacks.
    void block (const std::vector<ControlChange>& midi = {})
    {
        const int n = blockSizes[(size_t) blockIndex % std::size (blockSizes)];
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i, ++sampleIndex)
        {
            const double t = (double) sampleIndex / rate();
            const float x = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                            + 0.05f * (random.nextFloat() - 0.5f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.7f * x + 0.05f * (random.nextFloat() - 0.5f));
        }
        session->process (buffer, midi);
        ++blockIndex;
        session->serveMainThread();
    }

    void playFor (std::chrono::milliseconds duration)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < duration)
            block();
    }

    // Plays a stage long enough for the design work of other threads to be taken over by the audio
    // thread: the stage's kernel, then a band change with its new kernel, that kernel's warm-up and its
    // crossfade (the kernel's length plus 20 ms of audio: 0.19 s at most).
    void play()
    {
        playFor (std::chrono::milliseconds (60));
        session->automate ("A Presence Gain", gainDb (5.5f));
        playFor (std::chrono::milliseconds (80));   // requests settle for 20 ms, then the builder designs
        for (const auto end = sampleIndex + (long) (0.25 * rate()); sampleIndex < end;)
            block();
    }

    void resetToDefaults()
    {
        for (const auto& name : session->parameterNames())
            if (name != "Program")
                session->automate (name, session->defaultValue (name));
    }

    void expectNoViolations (const juce::String& context)
    {
        const auto bad = rtprobe::verdict ((context + ", " + nameOf (GetParam())).toStdString());
        EXPECT_TRUE (bad.empty()) << "the audio thread allocated, freed, locked or waited:\n" << bad;
    }

    std::unique_ptr<Session> session;
    juce::AudioBuffer<float> buffer { 2, maxBlock };
    juce::Random random { 7 };
    long blockIndex = 0;
    long sampleIndex = 0;
};

TEST_P (RtSafety, EveryModeAndSettingIsAllocationAndLockFree)
{
    for (const auto& stage : stages())
    {
        SCOPED_TRACE (stage.title);
        resetToDefaults();
        for (const auto& s : stage.settings)
            session->automate (s.name, s.value);
        play();
    }
    expectNoViolations ("every mode");
}

INSTANTIATE_TEST_SUITE_P (Rates, RtSafety,
                          ::testing::Values (Run { Format::vst3, 44100.0 }, Run { Format::vst3, 48000.0 }, Run { Format::vst3, 96000.0 },
                                             Run { Format::vst3, 192000.0 }, Run { Format::clap, 48000.0 }, Run { Format::clap, 192000.0 }),
                          runName);

// Automation and MIDI: one sample rate is enough, the paths do not depend on it.
class RtAutomation : public RtSafety
{
};

TEST_P (RtAutomation, AutomatingEveryParameterIsAllocationAndLockFree)
{
    // Natural and linear phase: parameter changes reach different design paths.
    for (float phase : { 0.0f, 1.0f })
    {
        session->automate ("Phase", phase);
        play();
        for (const auto& name : session->parameterNames())
        {
            if (name == "Phase")
                continue;
            for (float v : { 1.0f, 0.0f, 0.37f, 0.81f, session->defaultValue (name) })
            {
                session->automate (name, v);
                block();
            }
        }
        // A sweep, one change per block, as a host's automation lane sends it.
        for (int i = 0; i < 64; ++i)
        {
            session->automate ("A Warmth Freq", (float) i / 63.0f);
            session->automate ("B Air Gain", (float) (63 - i) / 63.0f);
            session->automate ("Mix", 0.5f + 0.5f * (float) (i % 2));
            block();
        }
    }
    expectNoViolations ("automation");
}

TEST_P (RtAutomation, MidiControlChangesAreAllocationAndLockFree)
{
    for (int round = 0; round < 48; ++round)
    {
        std::vector<ControlChange> midi;
        for (int e = 0; e < 48; ++e)
        {
            const int n = round * 48 + e;
            midi.push_back ({ n % 16 + 1, (n / 16) % 120, n % 128, e % 16 });
        }
        block (midi);
    }
    expectNoViolations ("MIDI control changes");
}

INSTANTIATE_TEST_SUITE_P (Formats, RtAutomation, ::testing::Values (Run { Format::vst3, 48000.0 }, Run { Format::clap, 48000.0 }), runName);
}
