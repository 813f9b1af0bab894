#include "../BusyTimeline.h"
#include "BusyCores.h"
#include "ClapTestHost.h"
#include "Vst3Loading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// Linear phase plays the settings in force, through the built VST3 as a host plays it at real-time
// pace: a ridden band is heard moving, and after engaging, a program change, a channel-mode change
// or an oversampling change no stretch of audio plays the settings from before. Offline renders (a
// host's export) are reproducible in both formats and agree with each other. (What a long session
// holds is measured by quarel-bench session.)
namespace
{
constexpr int blockSize = 512;

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void set (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    if (auto* p = vst3loading::parameterNamed (plugin, name))
        p->setValue (p->getValueForText (text));
}

using Settings = std::vector<std::pair<juce::String, juce::String>>;

std::unique_ptr<juce::AudioPluginInstance> instance (double rate, const Settings& settings)
{
    auto plugin = vst3loading::loadPlugin (rate, blockSize);
    if (plugin == nullptr)
        return nullptr;
    for (const auto& [name, text] : settings)
        set (*plugin, name, text);
    pump (50);
    plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

// Tones of the given frequencies and amplitudes on the left, and on the right with the given sign
// (-1: a side signal, 0: left only).
juce::AudioBuffer<float> tones (double rate, int numSamples, std::vector<std::pair<double, float>> parts, float rightSign = 1.0f)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        double x = 0.0;
        for (const auto& [hz, amplitude] : parts)
            x += amplitude * std::sin (2.0 * M_PI * hz * i / rate);
        b.setSample (0, i, (float) x);
        b.setSample (1, i, rightSign * (float) x);
    }
    return b;
}

/**
    Plays instances on one input at the host's real-time pace on an audio thread of its own, while
    this (the message) thread runs the plug-ins' message loop and makes each change once the audio
    has reached its position, as a user or the host's automation would. Returns where each change
    was made, in samples: the first block begun after it (on a busy computer the audio thread may play
    on between this thread's look at the audio and its change).
*/
struct Change
{
    int at;
    std::function<void()> make;
};

/** A value of instance k the message thread watches while the audio plays (its latency, a parameter). */
using Watch = std::function<double (size_t k)>;

/**
    Where a watched value changed: after `unchangedAt` (the audio's position when the message thread last saw
    it unchanged) and by `changedAt` (when it saw the change). A busy computer can stall the message thread
    between the two.
*/
struct Seen
{
    int unchangedAt = -1, changedAt = -1;
};

/** How the host's time ran while it played. */
struct Timeline
{
    bool holdForBuilders = false; // the pace holds for a busy computer: a kernel builder's wait for a processor, a stalled audio thread
    double heldSeconds = 0.0;     // how long it held
    busytimeline::BlockTimes times { 0 };
};

std::vector<int> playPaced (std::vector<juce::AudioPluginInstance*> plugins, const juce::AudioBuffer<float>& input,
                            std::vector<juce::AudioBuffer<float>>& outputs, std::vector<Change> changes, double rate,
                            const Watch& watch = {}, std::vector<Seen>* seen = nullptr, Timeline* timeline = nullptr)
{
    // Where each instance's watched value first changed, as the message thread hears of it.
    std::vector<double> initial;
    for (size_t k = 0; watch && k < plugins.size(); ++k)
        initial.push_back (watch (k));
    if (seen != nullptr)
        seen->assign (plugins.size(), {});

    outputs.assign (plugins.size(), input);
    std::atomic<int> played { 0 }, begun { 0 };
    busytimeline::BlockTimes times (input.getNumSamples() / blockSize);
    std::thread audio ([&] {
        busytimeline::HeldClock clock;
        const bool held = timeline != nullptr && timeline->holdForBuilders;
        auto next = std::chrono::steady_clock::now();
        for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
        {
            begun = start;
            times.blockBegins (start / blockSize);
            for (size_t k = 0; k < plugins.size(); ++k)
            {
                juce::AudioBuffer<float> block (outputs[k].getArrayOfWritePointers(), 2, start, blockSize);
                juce::MidiBuffer midi;
                plugins[k]->processBlock (block, midi);
            }
            played = start + blockSize;
            next += std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
            std::this_thread::sleep_until (held ? clock.at ((start + blockSize) / rate) : next);
        }
        if (held)
            timeline->heldSeconds = clock.held();
        played = input.getNumSamples();
    });

    // Notes, at the audio's position, whether each watched value has changed yet.
    auto look = [&] {
        for (size_t k = 0; watch && seen != nullptr && k < plugins.size(); ++k)
        {
            auto& s = (*seen)[k];
            if (s.changedAt >= 0)
                continue;
            const bool changed = watch (k) != initial[k];
            (changed ? s.changedAt : s.unchangedAt) = played;
        }
    };

    std::vector<int> madeAt;
    size_t c = 0;
    while (played < input.getNumSamples())
    {
        for (; c < changes.size() && played >= changes[c].at; ++c)
        {
            changes[c].make();
            madeAt.push_back (begun + blockSize);
            times.changeMade();
        }
        pump (2);
        look();
    }
    audio.join();
    // A message thread stalled until the audio ended still hears, by the end, of a change made while it played.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (seen != nullptr && std::chrono::steady_clock::now() < giveUp
           && std::any_of (seen->begin(), seen->end(), [] (const Seen& s) { return s.changedAt < 0; }))
    {
        pump (10);
        look();
    }
    if (timeline != nullptr)
        timeline->times = std::move (times);
    return madeAt;
}

double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from, int length)
{
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return 10.0 * std::log10 (sum / length + 1.0e-30);
}

// The side half of a buffer, on channel 0.
juce::AudioBuffer<float> sideOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> s (1, b.getNumSamples());
    for (int i = 0; i < b.getNumSamples(); ++i)
        s.setSample (0, i, 0.5f * (b.getSample (0, i) - b.getSample (1, i)));
    return s;
}

/** Milliseconds of 10 ms windows from `from` on whose level is above `newDb` by more than 3 dB: the old, louder settings. */
double oldSettingsMs (const juce::AudioBuffer<float>& b, int channel, int from, double newDb, double rate)
{
    const int window = (int) (0.01 * rate);
    int count = 0;
    for (int i = from; i + window <= b.getNumSamples(); i += window)
        count += rmsDb (b, channel, i, window) > newDb + 3.0 ? 1 : 0;
    return 10.0 * count;
}

/**
    After a change from louder settings (here an air boost) at `from`, up to `end`: how far the 0.2 s before the
    change is above the last 0.2 s, and the 10 ms windows from the change on that are louder than that end by
    3 dB: in all (ms), and where the last of them ends (ms after the change). Equal when no old window
    comes back after the new settings played.
*/
struct OldSettingsHeard
{
    double aboveDb = 0.0, heardMs = 0.0, untilMs = 0.0;
};

OldSettingsHeard oldSettingsAfter (const juce::AudioBuffer<float>& b, int from, int end, double rate)
{
    const int window = (int) (0.01 * rate), second = (int) (0.2 * rate);
    const double newDb = rmsDb (b, 0, end - second, second);
    OldSettingsHeard heard;
    heard.aboveDb = rmsDb (b, 0, from - second, second) - newDb;
    for (int i = from; i + window <= end; i += window)
        if (rmsDb (b, 0, i, window) > newDb + 3.0)
        {
            heard.heardMs += 10.0;
            heard.untilMs = 1000.0 * (i + window - from) / rate;
        }
    return heard;
}

struct Difference
{
    int samples = 0;
    float largest = 0.0f;
};

Difference differenceOf (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float e = std::abs (a.getSample (c, i) - b.getSample (c, i));
            d.samples += e != 0.0f ? 1 : 0;
            d.largest = juce::jmax (d.largest, e);
        }
    return d;
}

/** Where the first 10 ms window below -90 dBFS from `from` on begins, or -1 with none. */
int silenceBegin (const juce::AudioBuffer<float>& b, int channel, int from, double rate)
{
    const int window = (int) (0.01 * rate);
    for (int i = from; i + window <= b.getNumSamples(); i += window)
        if (rmsDb (b, channel, i, window) < -90.0)
            return i;
    return -1;
}

/** Where the silence that follows `from` ends (the end of its last 10 ms window below -90 dBFS), or -1 with none. */
int silenceEnd (const juce::AudioBuffer<float>& b, int channel, int from, double rate)
{
    const int window = (int) (0.01 * rate);
    int end = -1;
    for (int i = from; i + window <= b.getNumSamples(); i += window)
        end = rmsDb (b, channel, i, window) < -90.0 ? i + window : end;
    return end;
}
}

//==============================================================================
// A Low gain ridden from -8 to +8 dB and back over 10 s: linear phase follows natural phase's
// levels in 1 s windows, a fraction of a second behind. The host's time holds while a busy computer
// keeps the kernel builder waiting for a processor (or stalls the audio thread).
TEST (LinearFollowsVst3, ARiddenBandIsHeardMoving)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto natural = instance (rate, {});
        auto linear = instance (rate, { { "Phase", "Linear" } });
        ASSERT_NE (natural, nullptr);
        ASSERT_NE (linear, nullptr);
        const int total = (int) (11.0 * rate);
        const auto input = tones (rate, total, { { 60.0, 0.25f }, { 1000.0, 0.25f } });

        std::vector<Change> ride;
        const std::array<juce::AudioProcessorParameter*, 2> gains { vst3loading::parameterNamed (*natural, "A Low Gain"), vst3loading::parameterNamed (*linear, "A Low Gain") };
        const float low = gains[0]->getValueForText ("-8"), high = gains[0]->getValueForText ("8");
        for (int i = 0; i <= 2000; ++i)
        {
            const double t = i * 0.005; // an automation point every 5 ms
            const double x = t < 5.0 ? t / 5.0 : (10.0 - t) / 5.0;
            ride.push_back ({ (int) (t * rate), [=] {
                                 for (int k = 0; k < 2; ++k)
                                     gains[k]->setValue (low + (high - low) * (float) x);
                             } });
        }
        std::vector<juce::AudioBuffer<float>> out;
        Timeline timeline;
        timeline.holdForBuilders = true;
        playPaced ({ natural.get(), linear.get() }, input, out, std::move (ride), rate, {}, nullptr, &timeline);

        const int natLatency = natural->getLatencySamples(), linLatency = linear->getLatencySamples();
        const int second = (int) rate;
        double bestLag = -1.0, bestWorst = 1.0e9;
        juce::String natText, linText;
        for (int w = 0; w < 10; ++w)
        {
            natText << juce::String (rmsDb (out[0], 0, natLatency + w * second, second), 1) << " ";
            linText << juce::String (rmsDb (out[1], 0, linLatency + w * second, second), 1) << " ";
        }
        for (int lagMs = 0; lagMs <= 300; lagMs += 10)
        {
            const int lag = (int) (lagMs * 0.001 * rate);
            double worst = 0.0;
            for (int w = 0; w < 9; ++w)
                worst = juce::jmax (worst, std::abs (rmsDb (out[1], 0, linLatency + lag + w * second, second)
                                                     - rmsDb (out[0], 0, natLatency + w * second, second)));
            if (worst < bestWorst)
            {
                bestWorst = worst;
                bestLag = lagMs;
            }
        }
        std::printf ("[ figures  ] ride at %.0f Hz: NATURAL %s\n[ figures  ]   LINEAR %s\n[ figures  ]   best lag up to 300 ms: %.0f ms, worst window %.2f dB; "
                     "the host's time held %.2f s for the busy computer (the kernel builder waiting for a processor, the audio thread stalled)\n",
                     rate, natText.toRawUTF8(), linText.toRawUTF8(), bestLag, bestWorst, timeline.heldSeconds);
        EXPECT_LE (bestWorst, 1.0) << "at the best lag within 0.3 s";
    }
}

// After each change, no 10 ms window plays the settings from before it (here always the louder).
TEST (LinearFollowsVst3, NoWindowAfterAChangePlaysTheOldSettings)
{
    const double rate = 48000.0;
    const int total = (int) (2.0 * rate);
    const int changeAt = (int) (0.5 * rate);
    const auto tone = tones (rate, total, { { 120.0, 0.25f } });
    const Settings cut { { "A Warmth Freq", "120 Hz" }, { "A Warmth Gain", "-12" } };
    // Channel B set as channel A by the host: leaving Link changes the routing alone.
    const Settings cutB { { "B Warmth Freq", "120 Hz" }, { "B Warmth Gain", "-12" } };

    struct Case
    {
        const char* name;
        Settings start;
        std::vector<std::pair<double, Settings>> changes; // seconds after changeAt
        juce::AudioBuffer<float> input;
        bool side;
        int channel;
    };
    auto with = [] (Settings s, const Settings& more) { s.insert (s.end(), more.begin(), more.end()); return s; };
    const std::vector<Case> cases {
        { "engage, then a band change before it engages", { { "A Warmth Freq", "120 Hz" }, { "A Warmth Gain", "12" } },
          { { 0.0, { { "Phase", "Linear" } } }, { 0.1, { { "A Warmth Gain", "0" } } } }, tone, false, 0 },
        { "a band change in natural, then back to linear", with ({ { "Phase", "Linear" } }, { { "A Warmth Freq", "120 Hz" }, { "A Warmth Gain", "12" } }),
          { { -0.45, { { "Phase", "Natural" } } }, { 0.0, { { "A Warmth Gain", "0" } } }, { 0.015, { { "Phase", "Linear" } } } }, tone, false, 0 },
        { "Link to M/S", with ({ { "Phase", "Linear" } }, with (cut, cutB)), { { 0.0, { { "Channel Mode", "M/S" } } } },
          tones (rate, total, { { 120.0, 0.25f } }, -1.0f), true, 0 },
        { "Link to L/R", with ({ { "Phase", "Linear" } }, with (cut, cutB)), { { 0.0, { { "Channel Mode", "L/R" } } } },
          tones (rate, total, { { 120.0, 0.25f } }, 1.0f), false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = instance (rate, c.start);
        ASSERT_NE (plugin, nullptr);
        std::vector<Change> changes;
        for (const auto& [seconds, settings] : c.changes)
            changes.push_back ({ changeAt + (int) (seconds * rate), [&plugin, s = settings] {
                                    for (const auto& [name, text] : s)
                                        set (*plugin, name, text);
                                } });
        std::vector<juce::AudioBuffer<float>> out;
        const auto madeAt = playPaced ({ plugin.get() }, c.input, out, changes, rate);
        const auto measured = c.side ? sideOf (out[0]) : out[0];
        const int channel = c.side ? 0 : c.channel;
        const double newDb = rmsDb (measured, channel, total - (int) (0.2 * rate), (int) (0.2 * rate));
        const int from = madeAt.back() + (int) (0.03 * rate); // the natural network's own 20 ms ramp
        const double oldMs = oldSettingsMs (measured, channel, from, newDb, rate);
        std::printf ("[ figures  ] %s: %.0f ms of the old settings after the change\n", c.name, oldMs);
        EXPECT_EQ (oldMs, 0.0);
    }
}

// While the Low gain is automated (a new value every 10 ms) or at rest: selecting linear phase
// engages it, and a host program change to the linear-phase factory preset (from an air boost in
// either phase, which the preset's air is far below) fades in on the new preset's curve, each within
// 0.35 s of the change. Per rate, the instances play side by side.
TEST (LinearFollowsVst3, EngagesAndAProgramChangeFadesInWithinAThirdOfASecondWhileABandMoves)
{
    // Here the kernels are built in real time beside other tests, sanitizers included: the third of a
    // second (0.21 to 0.34 s on an idle machine) is held to exactly by the offline engine test; this run
    // checks that it engages at all and never plays the old settings, within a bound a busy runner keeps
    // (a builder thread starved by a load of 50 on 8 cores has taken over a second), and the audio plays
    // on well past that bound.
    const double realTimeBoundMs = 3000.0;
    enum class Move { selectLinear, programChange };
    struct Case
    {
        const char* name;
        Move move;
        Settings start;
        bool ride;
    };
    const Settings boost { { "A Air Freq", "16 kHz" }, { "A Air Gain", "12" } };
    auto with = [] (Settings s, const Settings& more) { s.insert (s.end(), more.begin(), more.end()); return s; };
    const std::vector<Case> cases {
        { "select linear while the Low gain moves, 1x", Move::selectLinear, {}, true },
        { "select linear while the Low gain moves, 4x", Move::selectLinear, { { "Oversampling", "4x" } }, true },
        { "program change in linear phase, at rest", Move::programChange, with ({ { "Phase", "Linear" } }, boost), false },
        { "program change in linear phase while the Low gain moves, 1x", Move::programChange, with ({ { "Phase", "Linear" } }, boost), true },
        { "program change in linear phase while the Low gain moves, 4x", Move::programChange,
          with ({ { "Phase", "Linear" }, { "Oversampling", "4x" } }, boost), true },
        { "program change from natural phase while the Low gain moves, 4x", Move::programChange, with ({ { "Oversampling", "4x" } }, boost), true },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        std::vector<juce::AudioPluginInstance*> played;
        for (const auto& c : cases)
        {
            plugins.push_back (instance (rate, c.start));
            ASSERT_NE (plugins.back(), nullptr);
            played.push_back (plugins.back().get());
        }
        int program = -1;
        for (int i = 0; i < plugins[0]->getNumPrograms(); ++i)
            if (plugins[0]->getProgramName (i).contains ("Master Linear Air"))
                program = i;
        ASSERT_GE (program, 0);

        const int changeAt = (int) (0.5 * rate);
        const int total = changeAt + (int) ((realTimeBoundMs / 1000.0 + 0.5) * rate);
        const auto input = tones (rate, total, { { 16000.0, 0.1f } });
        std::vector<Change> changes;
        size_t switchIndex = 0;
        for (int i = 0; i * 0.01 * rate < total; ++i)
        {
            const int at = (int) (i * 0.01 * rate);
            if (at >= changeAt && switchIndex == 0)
            {
                switchIndex = changes.size();
                changes.push_back ({ changeAt, [&] {
                                        for (size_t k = 0; k < cases.size(); ++k)
                                        {
                                            if (cases[k].move == Move::selectLinear)
                                                set (*plugins[k], "Phase", "Linear");
                                            else
                                                plugins[k]->setCurrentProgram (program);
                                        }
                                    } });
            }
            changes.push_back ({ at, [&, i] {
                                    for (size_t k = 0; k < cases.size(); ++k)
                                        if (cases[k].ride)
                                            set (*plugins[k], "A Low Gain", juce::String (8.0 * std::sin (i / 11.0), 1));
                                } });
        }

        std::vector<juce::AudioBuffer<float>> out;
        // Selecting linear phase shows in the latency; a program change in the Air gain, once the message thread applies it.
        const Watch watch = [&] (size_t k) {
            return cases[k].move == Move::selectLinear ? (double) plugins[k]->getLatencySamples()
                                                       : (double) vst3loading::parameterNamed (*plugins[k], "A Air Gain")->getValue();
        };
        std::vector<Seen> seen;
        Timeline timeline;
        const auto madeAt = playPaced (played, input, out, changes, rate, watch, &seen, &timeline);
        const int changeMadeAt = madeAt[switchIndex];
        // A busy computer can stall this host's audio thread so long that the plug-in finds its audio stopped.
        const bool audioStalled = timeline.times.audioStoppedAfter (switchIndex, blockSize, rate);
        std::printf ("[ figures  ] %.0f Hz: the host's audio thread began no block for up to %.0f ms after the change\n", rate,
                     timeline.times.longestGapAfter (switchIndex));

        for (size_t k = 0; k < cases.size(); ++k)
        {
            const auto& c = cases[k];
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            if (c.move == Move::selectLinear)
            {
                const double fromMs = 1000.0 * (seen[k].unchangedAt - changeMadeAt) / rate;
                const double byMs = 1000.0 * (seen[k].changedAt - changeMadeAt) / rate;
                std::printf ("[ figures  ] %.0f Hz, %s: linear phase's latency %.0f to %.0f ms after the switch\n", rate, c.name, fromMs, byMs);
                EXPECT_GE (seen[k].changedAt, 0) << "linear phase never engaged";
                EXPECT_LE (fromMs, realTimeBoundMs);
                continue;
            }
            const double newDb = rmsDb (out[k], 0, total - (int) (0.2 * rate), (int) (0.2 * rate));
            const int end = silenceEnd (out[k], 0, changeMadeAt, rate);
            const double silenceMs = end < 0 ? -1.0 : 1000.0 * (end - changeMadeAt) / rate;
            // Until the host's program change reaches the audio thread, the block or two already on their way play the old preset.
            const int silenceStart = silenceBegin (out[k], 0, changeMadeAt, rate);
            const double oldMs = oldSettingsMs (out[k], 0, silenceStart < 0 ? changeMadeAt : silenceStart, newDb, rate);
            const double appliedMs = 1000.0 * (seen[k].changedAt - changeMadeAt) / rate;
            std::printf ("[ figures  ] %.0f Hz, %s: applied by %.0f ms and faded in %.0f ms after the change, then %.0f ms of the old preset\n",
                         rate, c.name, appliedMs, silenceMs, oldMs);
            ASSERT_GE (seen[k].changedAt, 0) << "the program was never applied";
            if (audioStalled)
            {
                // Taken at once, with or without a fade: the old preset until the new one's filter plays, never after it.
                const auto old = oldSettingsAfter (out[k], changeMadeAt, total, rate);
                std::printf ("[ figures  ]   the host's audio stalled: the old preset heard %.0f ms, until %.0f ms after the change\n",
                             old.heardMs, old.untilMs);
                EXPECT_EQ (old.heardMs, old.untilMs) << "the old preset came back after the new one played";
                EXPECT_LE (old.untilMs, realTimeBoundMs);
                continue;
            }
            EXPECT_GT (silenceMs, 0.0) << "no silence hid the change";
            EXPECT_LE (silenceMs, realTimeBoundMs);
            // When the message thread (on a busy computer) takes longer than the fade's quarter second of
            // silence to apply the program, the fade plays on, so that a stalled message thread never leaves
            // the audio silent: the old preset is then heard until the program arrives.
            if (appliedMs > 200.0)
                std::printf ("[ figures  ]   applied or seen late (a stalled message thread): the fade may have given up waiting and played on\n");
            else
                EXPECT_EQ (oldMs, 0.0);
        }
    }
}

// A host restoring a state over an air boost (its own preset of the plug-in, an undo in the host) while the
// Low gain is automated, in an offline export: the state takes effect at once, as a restore does, in
// natural phase from the block it comes with, in linear phase once its own filter plays (within 0.35 s),
// and nothing plays the old air after. The restored state keeps the instance's oversampling and channel mode.
TEST (LinearFollowsVst3, ARestoredStateTakesOverWhileABandMovesInAnExport)
{
    const Settings boost { { "A Air Freq", "16 kHz" }, { "A Air Gain", "12" } };
    auto with = [] (Settings s, const Settings& more) { s.insert (s.end(), more.begin(), more.end()); return s; };
    const struct
    {
        const char* name;
        Settings start;
    } cases[] = {
        { "linear, 1x", with ({ { "Phase", "Linear" } }, boost) },
        { "linear, 4x, M/S", with ({ { "Phase", "Linear" }, { "Oversampling", "4x" }, { "Channel Mode", "M/S" } }, boost) },
        { "natural to linear, 1x", boost },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (rate) + " Hz");
            Settings target { { "Phase", "Linear" } };
            for (const auto& s : c.start)
                if (s.first == "Oversampling" || s.first == "Channel Mode")
                    target.push_back (s);
            juce::MemoryBlock restored;
            if (auto source = instance (rate, target))
                source->getStateInformation (restored);
            auto plugin = instance (rate, c.start);
            ASSERT_TRUE (plugin != nullptr && restored.getSize() > 0);
            plugin->setNonRealtime (true);
            plugin->prepareToPlay (rate, blockSize);
            auto* lowGain = vst3loading::parameterNamed (*plugin, "A Low Gain");

            // Long enough for the silence a first latency change holds for the host's restart to end (this host never restarts).
            const int total = (int) (2.0 * rate) / blockSize * blockSize;
            const int restoreAt = (int) (0.5 * rate) / blockSize * blockSize;
            auto out = tones (rate, total, { { 16000.0, 0.1f } });
            for (int start = 0, b = 0; start < total; start += blockSize, ++b)
            {
                if (start == restoreAt)
                    plugin->setStateInformation (restored.getData(), (int) restored.getSize());
                lowGain->setValue (lowGain->getValueForText (juce::String (8.0 * std::sin (b / 5.0), 1)));
                juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, blockSize);
                juce::MidiBuffer midi;
                plugin->processBlock (block, midi);
                if (b % 8 == 0)
                    pump (1);
            }
            plugin->releaseResources();

            const auto old = oldSettingsAfter (out, restoreAt, total, rate);
            std::printf ("[ figures  ] VST3 export, %.0f Hz, %s: the old air %.1f dB above the new, heard until %.0f ms after the restore\n",
                         rate, c.name, old.aboveDb, old.untilMs);
            EXPECT_GT (old.aboveDb, 4.0) << "the restored state did not take effect";
            EXPECT_EQ (old.heardMs, old.untilMs) << "the old air came back after the new one played";
            EXPECT_LE (old.untilMs, c.start.front().first == "Phase" ? 350.0 : 20.0);
        }
}

// Oversampling 1x to 4x while linear phase plays: once the switch has faded out, the output is that
// of an instance started at 4x, sample for sample, times a fade gain shared by both channels (silence,
// the fade-in): the phase correction and the timing of the new chain.
TEST (LinearFollowsVst3, AnOversamplingSwitchPlaysTheNewCorrection)
{
    const double rate = 48000.0;
    auto switched = instance (rate, { { "Phase", "Linear" } });
    auto reference = instance (rate, { { "Phase", "Linear" }, { "Oversampling", "4x" } });
    ASSERT_NE (switched, nullptr);
    ASSERT_NE (reference, nullptr);
    const int total = (int) (2.0 * rate);
    auto input = tones (rate, total, { { 1000.0, 0.2f }, { 15000.0, 0.2f }, { 18000.0, 0.2f } });
    const auto right = tones (rate, total, { { 1300.0, 0.2f }, { 16000.0, 0.2f }, { 19000.0, 0.2f } });
    input.copyFrom (1, 0, right, 0, 0, total);
    std::vector<juce::AudioBuffer<float>> out;
    const auto madeAt = playPaced ({ switched.get(), reference.get() }, input, out,
                                   { { (int) (0.5 * rate), [&] { set (*switched, "Oversampling", "4x"); } } }, rate);

    // From the end of the switch's fade-out on: before it the two report different latencies. The blocks
    // already on their way when the host makes the change (more of them on a busy computer) play before it.
    const int silenceStart = silenceBegin (out[0], 0, madeAt[0], rate);
    ASSERT_GE (silenceStart, 0) << "the switch never went silent";
    int wrong = 0, silent = 0, sinceSilence = 0;
    for (int i = silenceStart; i < total; ++i, ++sinceSilence)
    {
        const float o[2] = { out[0].getSample (0, i), out[0].getSample (1, i) };
        const float r[2] = { out[1].getSample (0, i), out[1].getSample (1, i) };
        const float energy = r[0] * r[0] + r[1] * r[1];
        if (energy < 0.01f)
            continue;
        const float g = (o[0] * r[0] + o[1] * r[1]) / energy;
        sinceSilence = std::abs (g) < 1.0e-3f ? 0 : sinceSilence;
        silent += sinceSilence == 0 ? 1 : 0;
        // The first samples after the silence carry a faded trace of the EQ oversampler's memory.
        wrong += std::hypot (o[0] - g * r[0], o[1] - g * r[1]) > (sinceSilence < 48 ? 0.02f : 1.0e-3f) ? 1 : 0;
    }
    std::printf ("[ figures  ] oversampling 1x to 4x: %.0f ms silent, %.1f ms unlike an instance started at 4x at any gain\n",
                 silent * 1000.0 / rate, wrong * 1000.0 / rate);
    EXPECT_EQ (wrong, 0);
}

// Two offline renders of a project with automation, the second while other threads load every core:
// bit for bit the same.
TEST (LinearFollowsVst3, OfflineRendersAreBitIdentical)
{
    const double rate = 48000.0;
    const int total = (int) (8.0 * rate);
    const auto input = tones (rate, total, { { 60.0, 0.25f }, { 1000.0, 0.25f }, { 15000.0, 0.05f } });

    auto render = [&] (bool loaded) {
        const BusyCores load (loaded);
        auto plugin = instance (rate, { { "Phase", "Linear" } });
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (rate, blockSize);
        auto* gain = vst3loading::parameterNamed (*plugin, "A Low Gain");
        auto* mode = vst3loading::parameterNamed (*plugin, "Channel Mode");
        auto output = input;
        for (int start = 0, b = 0; start + blockSize <= total; start += blockSize, ++b)
        {
            gain->setValue (0.5f + 0.4f * (float) std::sin (b * 0.01));
            if (b == 300)
                mode->setValue (mode->getValueForText ("M/S"));
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            juce::MidiBuffer midi;
            plugin->processBlock (block, midi);
            if (b % 16 == 0)
                pump (1);
        }
        return output;
    };

    const auto first = render (false);
    const auto second = render (true);
    int firstAt = -1;
    for (int i = 0; i < total && firstAt < 0; ++i)
        for (int c = 0; c < 2; ++c)
            firstAt = firstAt < 0 && first.getSample (c, i) != second.getSample (c, i) ? i : firstAt;
    const auto differing = differenceOf (first, second).samples;
    std::printf ("[ figures  ] offline renders: %d samples differ, the first at %.3f s\n", differing, firstAt / rate);
    EXPECT_EQ (differing, 0);
}

namespace
{
// Eight band parameters of channel A, each ridden by a sine of its own, an automation point every 256 samples.
constexpr int automationStep = 256;
const char* const ridden[] = { "A Low Gain",      "A Low Freq",      "A Warmth Gain", "A Warmth Bandwidth",
                               "A Presence Gain", "A Presence Freq", "A Air Gain",    "A Air Freq" };

float riddenValue (int lane, int point)
{
    return 0.5f + 0.4f * (float) std::sin (point * (0.011 + 0.004 * lane) + lane);
}

/** One CLAP instance as a host plays it: its host, the plug-in and its output. */
struct PacedClap
{
    claptest::Module module;
    claptest::Host host;
    claptest::Instance clap { module, host };
    juce::AudioBuffer<float> output;

    void setTexts (const Settings& settings) const
    {
        claptest::InputEvents events;
        for (const auto& [name, text] : settings)
            events.param (clap.idOf (name.toRawUTF8()), valueOf (name, text));
        clap.flush (events);
        clap.runHostLoop (host, [] { return false; }, 50);
    }

    double valueOf (const juce::String& name, const juce::String& text) const
    {
        double value = 0.0;
        clap.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->text_to_value (clap.plugin, clap.idOf (name.toRawUTF8()), text.toRawUTF8(), &value);
        return value;
    }
};

/** A CLAP host's export of the ride in linear phase: the render mode set while the plug-in plays in real
    time, the plug-in restarted for the export, blocks of 512 samples with the points as events. */
juce::AudioBuffer<float> clapExport (const juce::AudioBuffer<float>& input, double rate, const Settings& settings, bool busy)
{
    using namespace claptest;
    PacedClap played;
    const auto& clap = played.clap;
    const auto& host = played.host;
    if (clap.plugin == nullptr || ! clap.plugin->init (clap.plugin))
    {
        ADD_FAILURE() << "no CLAP";
        return input;
    }
    const auto* render = clap.ext<clap_plugin_render_t> (CLAP_EXT_RENDER);
    EXPECT_NE (render, nullptr) << "the CLAP offers no render mode";
    played.setTexts (settings);

    constexpr uint32_t block = 512;
    EXPECT_EQ (clap.setRenderMode (CLAP_RENDER_REALTIME), render != nullptr);
    EXPECT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, block));
    EXPECT_EQ (clap.setRenderMode (CLAP_RENDER_OFFLINE), render != nullptr);
    clap.plugin->deactivate (clap.plugin);
    EXPECT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, block) && clap.plugin->start_processing (clap.plugin));

    std::vector<clap_id> ids;
    for (const auto* name : ridden)
        ids.push_back (clap.idOf (name));

    const BusyCores load (busy);
    auto output = input;
    Audio audio (block);
    OutputEvents out;
    for (int start = 0, b = 0; start + (int) block <= input.getNumSamples(); start += (int) block, ++b)
    {
        InputEvents events;
        for (int at = 0; at < (int) block; at += automationStep)
            for (size_t lane = 0; lane < ids.size(); ++lane)
                events.param (ids[lane], riddenValue ((int) lane, (start + at) / automationStep), (uint32_t) at);
        for (int c = 0; c < 2; ++c)
            std::copy_n (input.getReadPointer (c, start), block, audio.in[(size_t) c].begin());
        EXPECT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_CONTINUE);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, audio.out[(size_t) c].data(), (int) block);
        if (b % 16 == 0)
            clap.serveOnce (host, 0);
    }
    clap.plugin->stop_processing (clap.plugin);
    clap.plugin->deactivate (clap.plugin);
    return output;
}

/** The same export from the VST3, in the host's offline mode, the points at the start of 256-sample blocks. */
juce::AudioBuffer<float> vst3Export (const juce::AudioBuffer<float>& input, double rate, const Settings& settings)
{
    auto plugin = instance (rate, settings);
    if (plugin == nullptr)
        return input;
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, automationStep);
    std::vector<juce::AudioProcessorParameter*> lanes;
    for (const auto* name : ridden)
        lanes.push_back (vst3loading::parameterNamed (*plugin, name));

    auto output = input;
    for (int start = 0, b = 0; start + automationStep <= input.getNumSamples(); start += automationStep, ++b)
    {
        for (size_t lane = 0; lane < lanes.size(); ++lane)
            lanes[lane]->setValue (riddenValue ((int) lane, b));
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, automationStep);
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
        if (b % 32 == 0)
            pump (1);
    }
    plugin->releaseResources();
    return output;
}
}

// A CLAP host's export of a ride of eight band parameters in linear phase, on an idle computer and on
// one whose every core is busy: the two are the same bit for bit, and the VST3's export of the same
// automation is the same within float rounding.
TEST (LinearFollowsClap, OfflineExportsAreBitIdenticalAndMatchTheVst3)
{
    const struct { double rate; const char* oversampling; } setups[] = { { 48000.0, "1x" }, { 96000.0, "4x" } };
    for (const auto& setup : setups)
    {
        const double rate = setup.rate;
        const auto name = juce::String (rate) + " Hz, OS " + setup.oversampling;
        SCOPED_TRACE (name);
        const Settings settings { { "Phase", "Linear" }, { "Oversampling", setup.oversampling } };
        const int total = (int) (4.0 * rate) / 512 * 512;
        const auto input = tones (rate, total, { { 60.0, 0.25f }, { 1000.0, 0.25f }, { 15000.0, 0.05f } });

        const auto idle = clapExport (input, rate, settings, false);
        const auto busy = clapExport (input, rate, settings, true);
        const auto vst3 = vst3Export (input, rate, settings);

        // How far apart two exports are, in dB re the output's RMS.
        const double outputDb = rmsDb (idle, 0, 0, total);
        const auto apart = [outputDb] (const Difference& d) {
            return d.samples == 0 ? juce::String ("none") : juce::String (20.0 * std::log10 (d.largest) - outputDb, 1) + " dB";
        };
        const auto againstBusy = differenceOf (idle, busy);
        const auto againstVst3 = differenceOf (idle, vst3);
        std::printf ("[ figures  ] %s: CLAP exports idle and busy: %d samples differ, largest %s; CLAP against VST3: %d samples, largest %s\n",
                     name.toRawUTF8(), againstBusy.samples, apart (againstBusy).toRawUTF8(), againstVst3.samples, apart (againstVst3).toRawUTF8());
        EXPECT_EQ (againstBusy.samples, 0);
        EXPECT_LT (againstVst3.largest, 1.0e-5f) << "more than float rounding";
    }
}

namespace
{

enum class ClapMove { selectLinear, loadState };

struct ClapMoveCase
{
    const char* name;
    ClapMove move;
    Settings start;
};

/** Where each case's change was heard: linear phase engaged (selectLinear), or the state loaded (loadState). */
struct ClapMoveRun
{
    std::vector<std::unique_ptr<PacedClap>> plugins;
    std::vector<int> engagedAt, loadedAt;
    int total = 0, changeAt = 0, loadMadeAt = -1;
};

/**
    Plays the cases side by side while the Low gain is automated (a point every 10 ms, at its sample), selecting
    linear phase or loading the case's target state (linear phase, its oversampling, the air flat) at 0.5 s.
    In real time the audio runs on a thread of its own at the host's pace beside the main thread; offline (the
    render mode a host sets for an export) one thread plays the blocks and loads the state between two of them.
*/
ClapMoveRun playClapMoves (const std::vector<ClapMoveCase>& cases, double rate, bool offline, const juce::AudioBuffer<float>& input)
{
    using namespace claptest;
    ClapMoveRun run;
    run.total = input.getNumSamples() / blockSize * blockSize;
    run.changeAt = (int) (0.5 * rate);
    std::vector<std::vector<uint8_t>> targets;
    std::vector<double> ride;
    clap_id lowGain = CLAP_INVALID_ID, phase = CLAP_INVALID_ID;
    double linear = 0.0;
    for (const auto& c : cases)
    {
        auto p = std::make_unique<PacedClap>();
        if (p->clap.plugin == nullptr || ! p->clap.plugin->init (p->clap.plugin))
        {
            ADD_FAILURE() << "no CLAP";
            return run;
        }
        targets.emplace_back();
        if (c.move == ClapMove::loadState)
        {
            Settings target { { "Phase", "Linear" } };
            for (const auto& s : c.start)
                if (s.first == "Oversampling")
                    target.push_back (s);
            p->setTexts (target);
            targets.back() = savedState (p->clap);
            p = std::make_unique<PacedClap>();
            p->clap.plugin->init (p->clap.plugin);
        }
        p->setTexts (c.start);
        lowGain = p->clap.idOf ("A Low Gain");
        phase = p->clap.idOf ("Phase");
        linear = p->valueOf ("Phase", "Linear");
        for (int i = (int) ride.size(); i * 0.01 < run.total / rate; ++i)
            ride.push_back (p->valueOf ("A Low Gain", juce::String (8.0 * std::sin (i / 11.0), 1)));
        EXPECT_TRUE (p->clap.setRenderMode (offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME));
        EXPECT_TRUE (p->clap.plugin->activate (p->clap.plugin, rate, 1, blockSize));
        p->output = input;
        run.plugins.push_back (std::move (p));
    }
    run.engagedAt.assign (cases.size(), -1);
    run.loadedAt.assign (cases.size(), -1);

    std::atomic<int> played { 0 };
    Audio audioBuffers (blockSize);
    OutputEvents out;
    const auto playBlock = [&] (int start) {
        for (size_t k = 0; k < cases.size(); ++k)
        {
            auto& p = *run.plugins[k];
            InputEvents events;
            for (size_t i = 0; i < ride.size(); ++i)
                if (const int at = (int) (i * 0.01 * rate); at >= start && at < start + blockSize)
                    events.param (lowGain, ride[i], (uint32_t) (at - start));
            if (cases[k].move == ClapMove::selectLinear && run.changeAt >= start && run.changeAt < start + blockSize)
                events.param (phase, linear, (uint32_t) (run.changeAt - start));
            for (int c = 0; c < 2; ++c)
                std::copy_n (input.getReadPointer (c, start), blockSize, audioBuffers.in[(size_t) c].begin());
            audioBuffers.run (p.clap.plugin, events, out);
            for (int c = 0; c < 2; ++c)
                p.output.copyFrom (c, start, audioBuffers.out[(size_t) c].data(), blockSize);
            // The plug-in asks for its restart (the new latency) from inside process, here on this thread.
            if (run.engagedAt[k] < 0 && p.host.restartRequests > 0)
                run.engagedAt[k] = start + blockSize;
        }
        played = start + blockSize;
    };
    const auto loadStates = [&] {
        run.loadMadeAt = played;
        for (size_t k = 0; k < cases.size(); ++k)
            if (cases[k].move == ClapMove::loadState)
            {
                EXPECT_TRUE (loadState (run.plugins[k]->clap, targets[k]));
                run.loadedAt[k] = played;
            }
    };

    if (offline)
    {
        for (auto& p : run.plugins)
            p->clap.plugin->start_processing (p->clap.plugin);
        for (int start = 0; start + blockSize <= run.total; start += blockSize)
        {
            if (run.loadMadeAt < 0 && start >= run.changeAt)
                loadStates();
            playBlock (start);
            for (auto& p : run.plugins)
                p->clap.serveOnce (p->host, 0);
        }
        for (auto& p : run.plugins)
            p->clap.plugin->stop_processing (p->clap.plugin);
    }
    else
    {
        std::thread audio ([&] {
            for (auto& p : run.plugins)
                p->clap.plugin->start_processing (p->clap.plugin);
            auto next = std::chrono::steady_clock::now();
            for (int start = 0; start + blockSize <= run.total; start += blockSize)
            {
                playBlock (start);
                next += std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
                std::this_thread::sleep_until (next);
            }
            for (auto& p : run.plugins)
                p->clap.plugin->stop_processing (p->clap.plugin);
        });
        while (played < run.total)
        {
            if (run.loadMadeAt < 0 && played >= run.changeAt)
                loadStates();
            for (auto& p : run.plugins)
                p->clap.serveOnce (p->host, 1);
        }
        audio.join();
    }
    for (auto& p : run.plugins)
        p->clap.plugin->deactivate (p->clap.plugin);
    return run;
}
}

// The CLAP as a host plays it, in real time and in an offline export, while the Low gain is automated:
// selecting linear phase engages it (the plug-in asks the host for a restart to announce the new latency),
// and a state loaded over an air boost (a host's preset of the plug-in, an undo in the host) with linear
// phase and the air flat takes effect at once, as a restore does: natural phase plays it from the block it
// arrives in, linear phase once its filter is built, and nothing plays the old air after. Offline, where
// every filter lands on the same sample on any computer, both come within 0.35 s; in real time, beside
// other tests on a busy runner, within three seconds.
TEST (LinearFollowsClap, EngagesAndALoadedStateTakesOverWhileABandMoves)
{
    const Settings boost { { "A Air Freq", "16 kHz" }, { "A Air Gain", "12" } };
    const std::vector<ClapMoveCase> cases {
        { "select linear, 1x", ClapMove::selectLinear, {} },
        { "select linear, 4x", ClapMove::selectLinear, { { "Oversampling", "4x" } } },
        { "load a state in linear phase, 1x", ClapMove::loadState, { { "Phase", "Linear" }, boost[0], boost[1] } },
        { "load a state in linear phase, 4x", ClapMove::loadState, { { "Phase", "Linear" }, { "Oversampling", "4x" }, boost[0], boost[1] } },
        { "load a state of linear phase from natural, 1x", ClapMove::loadState, { boost[0], boost[1] } },
    };

    for (const bool offline : { true, false })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            // In real time a builder thread starved by a busy runner may take over a second: the audio plays on past the bound.
            const double boundMs = offline ? 350.0 : 3000.0;
            const auto input = tones (rate, (int) ((offline ? 1.6 : 4.0) * rate), { { 16000.0, 0.1f } });
            const auto run = playClapMoves (cases, rate, offline, input);
            ASSERT_EQ (run.plugins.size(), cases.size());
            const auto how = juce::String (offline ? "offline" : "real time") + ", " + juce::String (rate) + " Hz";
            for (size_t k = 0; k < cases.size(); ++k)
            {
                const auto& c = cases[k];
                const auto& out = run.plugins[k]->output;
                SCOPED_TRACE (juce::String (c.name) + ", " + how);
                if (c.move == ClapMove::selectLinear)
                {
                    const double engagedMs = 1000.0 * (run.engagedAt[k] - run.changeAt) / rate;
                    std::printf ("[ figures  ] CLAP %s, %s while the Low gain moves: engaged by %.0f ms after the switch\n",
                                 how.toRawUTF8(), c.name, engagedMs);
                    EXPECT_GE (run.engagedAt[k], 0) << "linear phase never engaged";
                    EXPECT_LE (engagedMs, boundMs);
                    continue;
                }
                // In real time the load is counted from where the audio was once it returned: a block or two already
                // under way beside it plays the old air.
                const int from = run.loadedAt[k];
                const auto old = oldSettingsAfter (out, from, run.total, rate);
                std::printf ("[ figures  ] CLAP %s, %s while the Low gain moves: loaded by %.0f ms, the old air %.1f dB above the new, "
                             "heard until %.0f ms after the load\n",
                             how.toRawUTF8(), c.name, 1000.0 * (from - run.loadMadeAt) / rate, old.aboveDb, old.untilMs);
                EXPECT_GT (old.aboveDb, 4.0) << "the loaded state did not take effect";
                EXPECT_EQ (old.heardMs, old.untilMs) << "the old air came back after the new one played";
                const double naturalBoundMs = offline ? 20.0 : 20.0 + 2000.0 * blockSize / rate;
                EXPECT_LE (old.untilMs, c.start.front().first == "Phase" ? boundMs : naturalBoundMs);
            }
        }
}
