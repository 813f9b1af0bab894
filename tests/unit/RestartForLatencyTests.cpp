#include <gtest/gtest.h>

#include "PhaseRateSetups.h"
#include "../TickMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// A host that restarts the plug-in to take a new latency (every CLAP host; a VST3 host after
// restartComponent) stops it wherever it stands and starts it again from nothing. A PHASE or
// OVERSAMPLING change then holds the output silent until the restart and fades in after it, as the
// switch does elsewhere. A host that never restarts hears, at its first latency change, the silence
// held for at most the engine's wait; later changes only fade.
namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

constexpr int block = 128;
constexpr int never = -1;

struct RestartCase
{
    std::string change;
    PhaseRateSetup setup; // phase, rate and oversampling the processors start in
    Values start;         // more starting values
    Values step;          // the change, made at 0.2 s
    int mode = 0;         // 0 Link, 2 M/S
    bool moving = false;  // a band gain ridden in both processors
    bool offline = false;
    int restartMs = never; // how long after the plug-in reported its new latency the host restarts it
};

struct Played
{
    juce::AudioBuffer<float> output;
    int changeAt = 0;
    int restarts = 0;
    double silentMs = 0.0; // the longest silence after the change
};

/** Plays the case as a host does: the change at 0.2 s, and a restart restartMs after each new latency. */
Played play (const RestartCase& c, bool changed, bool mayRestart = true, double seconds = 1.6)
{
    const auto& s = c.setup;
    // A host renders offline from the prepare on: its restarts keep the render mode.
    auto rig = rigFor (s, [&] (ProcessorRig& r) {
        if (mayRestart)
            r.processor.hostRestartsForLatency();
        r.processor.setNonRealtime (c.offline);
        r.set ("mode", (float) c.mode);
        for (const auto& [id, value] : c.start)
            r.set (id, value);
    }, block);

    Played played;
    played.changeAt = (int) (0.2 * s.rate) / block * block;
    int reported = rig->processor.getLatencySamples();
    int restartAt = -1;
    played.output = rig->run (tickmeasure::testSignal (s.rate, (int) (seconds * s.rate) / block * block), block, [&] (int at) {
        if (c.moving)
            rig->set ("a2Gain", -5.0f + 3.0f * (float) std::sin (at / s.rate * 6.0));
        if (changed && at == played.changeAt)
            for (const auto& [id, value] : c.step)
                rig->set (id, value);
        if (restartAt >= 0 && at >= restartAt)
        {
            rig->processor.releaseResources();
            rig->processor.prepareToPlay (s.rate, block);
            ++played.restarts;
            restartAt = -1;
        }
        // What the last block reported: a new latency asks the host for a restart.
        if (rig->processor.getLatencySamples() != reported)
        {
            reported = rig->processor.getLatencySamples();
            if (c.restartMs != never)
                restartAt = at + (int) (c.restartMs * s.rate / 1000.0);
        }
    });
    played.silentMs = tickmeasure::longestSilenceMs (played.output, played.changeAt, s.rate);
    return played;
}

tickmeasure::Result measure (const RestartCase& c, const Played& reference, const Played& played)
{
    const int end = played.output.getNumSamples() - (int) (tickmeasure::windowSeconds * c.setup.rate);
    return tickmeasure::measure (reference.output, played.output, played.changeAt, end, c.setup.rate);
}

std::string describe (const RestartCase& c)
{
    return c.change + ", " + nameOf (c.setup) + (c.mode == 0 ? ", Link" : ", M/S") + (c.moving ? ", riding" : "")
           + (c.offline ? ", offline" : ", real time") + ", restart "
           + (c.restartMs == never ? std::string ("never") : std::to_string (c.restartMs) + " ms after");
}

// Every change of latency a user makes, at every rate, oversampling choice and channel mode, in real time and
// offline, at rest and riding, with the host restarting 0, 20, 50 and 300 ms after the plug-in asks.
std::vector<RestartCase> restartCases()
{
    const Values drive3 { { "drive", 3.0f } };
    const std::vector<RestartCase> changes = {
        { "PHASE Natural to Linear", { false, 48000.0, 1 }, {}, { { "phase", 1.0f } } },
        { "PHASE Linear to Natural", { true, 96000.0, 1 }, {}, { { "phase", 0.0f } } },
        { "OS 1x to 4x, DRIVE 3", { false, 48000.0, 0 }, drive3, { { "os", 2.0f } } },
        { "OS 4x to 1x", { false, 44100.0, 2 }, {}, { { "os", 0.0f } } },
        { "OS 1x to 2x in LINEAR", { true, 44100.0, 0 }, {}, { { "os", 1.0f } } },
        { "OS 4x to 1x in LINEAR, DRIVE 3", { true, 96000.0, 2 }, drive3, { { "os", 0.0f } } },
    };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    std::vector<RestartCase> table;
    int k = 0;
    for (const int restartMs : { 0, 20, 50, 300 })
        for (auto c : changes)
        {
            c.restartMs = restartMs;
            c.setup.rate = rates[(size_t) (k % 3)];
            c.mode = (k / 2) % 2 == 0 ? 0 : 2;
            c.moving = k % 3 == 1;
            c.offline = k % 2 == 0;
            table.push_back (c);
            ++k;
        }
    return table;
}

TEST (RestartForLatency, EveryPhaseAndOversamplingSwitchFadesOutAndInAroundTheHostsRestart)
{
    for (const auto& c : restartCases())
    {
        const auto reference = play (c, false);
        const auto played = play (c, true);
        const auto r = measure (c, reference, played);
        std::printf ("| %s | %.1f dBFS | %.2f | %.0f ms |\n", describe (c).c_str(), r.tickDb, r.stepRatio, played.silentMs);
        EXPECT_EQ (played.restarts, 1) << describe (c);
        EXPECT_LE (r.tickDb, -50.0) << describe (c);
        EXPECT_LE (r.stepRatio, 1.1) << describe (c);
    }
}

// A host that never restarts: the first change holds the silence for the engine's wait and fades in, without a
// tick; the processor then knows the host goes on without a restart, and a second change is only faded, with
// the gap a processor that never waits for a restart has.
TEST (RestartForLatency, AHostThatNeverRestartsWaitsOnceThenSwitchesAsBefore)
{
    for (const bool linear : { false, true })
        for (const bool offline : { false, true })
        {
            RestartCase c { "OS 1x to 4x, then back", { linear, 48000.0, 0 }, {}, { { "os", 2.0f } } };
            c.offline = offline;
            const auto reference = play (c, false);
            const auto first = play (c, true);
            const auto r = measure (c, reference, first);
            const double waitMs = 1000.0 * quarel::Engine::restartWaitSeconds;
            std::printf ("| %s | first change: %.1f dBFS, %.2f, silent %.0f ms |\n", describe (c).c_str(), r.tickDb, r.stepRatio, first.silentMs);
            EXPECT_LE (r.tickDb, -50.0) << describe (c);
            EXPECT_LE (r.stepRatio, 1.1) << describe (c);
            EXPECT_GE (first.silentMs, waitMs - 10.0) << describe (c);
            // In real time, linear phase may hold longer, for its new filter (the test plays faster than real time).
            if (offline || ! linear)
            {
                EXPECT_LE (first.silentMs, waitMs + 30.0) << describe (c);
            }

            // The same processor switches back once it has learnt; its gap is that of a processor that never waits.
            auto twice = [&] (bool mayRestart) {
                const auto& s = c.setup;
                auto rig = rigFor (s, [&] (ProcessorRig& rr) { if (mayRestart) rr.processor.hostRestartsForLatency(); }, block);
                rig->processor.setNonRealtime (offline);
                const int firstAt = (int) (0.2 * s.rate) / block * block, secondAt = (int) (1.2 * s.rate) / block * block;
                const auto out = rig->run (tickmeasure::testSignal (s.rate, (int) (2.0 * s.rate) / block * block), block, [&] (int at) {
                    if (at == firstAt)
                        rig->set ("os", 2.0f);
                    if (at == secondAt)
                        rig->set ("os", 0.0f);
                });
                return tickmeasure::longestSilenceMs (out, secondAt, s.rate);
            };
            const double learnt = twice (true), plain = twice (false);
            std::printf ("|   second change: silent %.1f ms (a processor that never waits: %.1f ms) |\n", learnt, plain);
            if (offline || ! linear) // in real time linear phase's gap is as long as its filter takes to build
            {
                EXPECT_NEAR (learnt, plain, 1.0) << describe (c);
            }
        }
}

// A change that comes with the host's restart needs a restart of its own: PHASE to LINEAR, and back to NATURAL as the
// host restarts for LINEAR, before the restart's prepare (which then already plays NATURAL) or with the first block
// after it. A VST3 host is told of every new latency, a prepare's too, and restarts for each; a CLAP host reads the
// latency as it activates the plug-in, and is asked again only for a change after that. Bypassed or not, the output
// stays silent until the last restart and fades in after it.
TEST (RestartForLatency, AChangeThatComesWithTheRestartWaitsSilentForTheNextOne)
{
    const PhaseRateSetup setup { false, 44100.0, 0 };
    const int length = (int) (1.6 * setup.rate) / block * block;
    const int changeAt = (int) (0.2 * setup.rate) / block * block;
    const int hostDelay = (int) (0.08 * setup.rate);
    const auto input = tickmeasure::testSignal (setup.rate, length);
    for (const bool vst3 : { true, false })
        for (const bool bypassed : { false, true })
            for (const bool beforePrepare : { true, false })
            {
                const auto play = [&] (bool changed, int& restarts) {
                    // Offline, so that LINEAR's filter is there as soon as in real time, however fast the test plays.
                    auto rig = rigFor (setup, [&] (ProcessorRig& r) {
                        r.processor.hostRestartsForLatency (vst3);
                        r.processor.setNonRealtime (true);
                        r.set ("bypass", bypassed ? 1.0f : 0.0f);
                    }, block);
                    int announced = rig->processor.getLatencySamples(), unanswered = 0, restartAt = -1;
                    restarts = 0;
                    const auto announce = [&] {
                        // VST3: every new latency; CLAP: one request since the last activation.
                        if (rig->processor.getLatencySamples() != announced && (vst3 || unanswered == 0))
                            ++unanswered;
                        announced = rig->processor.getLatencySamples();
                    };
                    return rig->run (input, block, [&] (int at) {
                        if (changed && at == changeAt)
                            rig->set ("phase", 1.0f);
                        if (restartAt >= 0 && at >= restartAt)
                        {
                            rig->processor.releaseResources();
                            if (++restarts == 1 && beforePrepare)
                                rig->set ("phase", 0.0f);
                            rig->processor.prepareToPlay (setup.rate, block);
                            if (restarts == 1 && ! beforePrepare)
                                rig->set ("phase", 0.0f);
                            unanswered = vst3 ? unanswered - 1 : 0;
                            if (! vst3)
                                announced = rig->processor.getLatencySamples();
                            restartAt = -1;
                        }
                        announce();
                        if (unanswered > 0 && restartAt < 0)
                            restartAt = at + hostDelay;
                    });
                };
                int restarts = 0, none = 0;
                const auto reference = play (false, none);
                const auto output = play (true, restarts);
                const auto name = std::string (vst3 ? "VST3" : "CLAP") + (bypassed ? ", bypassed" : "")
                                  + (beforePrepare ? ", NATURAL before the restart's prepare" : ", NATURAL with the first block after it");
                const auto r = tickmeasure::measure (reference, output, changeAt, length - (int) (tickmeasure::windowSeconds * setup.rate), setup.rate);
                std::printf ("| %s | %.1f dBFS | %.2f | %d restarts | silent %.0f ms |\n", name.c_str(), r.tickDb, r.stepRatio, restarts,
                             tickmeasure::longestSilenceMs (output, changeAt, setup.rate));
                EXPECT_EQ (restarts, vst3 || ! beforePrepare ? 2 : 1) << name;
                EXPECT_LE (r.tickDb, -60.0) << name;
                EXPECT_LE (r.stepRatio, 1.1) << name;
            }
}

// A host that restarts only after the wait has run out: what its user hears, for the record.
TEST (RestartForLatency, ARestartAfterTheWaitIsReported)
{
    RestartCase c { "OS 1x to 4x, DRIVE 3", { false, 48000.0, 0 }, { { "drive", 3.0f } }, { { "os", 2.0f } } };
    c.restartMs = 700;
    c.offline = true;
    const auto reference = play (c, false);
    const auto played = play (c, true);
    const auto r = measure (c, reference, played);
    std::printf ("| %s | %.1f dBFS | %.2f | %.0f ms |\n", describe (c).c_str(), r.tickDb, r.stepRatio, played.silentMs);
    EXPECT_EQ (played.restarts, 1);
}
}
