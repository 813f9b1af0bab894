#include "SideBySide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The built VST3 and CLAP in a host that restarts the plug-in to take a new latency, as every CLAP host
// must and as Steinberg's sequence for restartComponent does: 0, 20, 50 or 300 ms after the plug-in asks,
// the host stops and deactivates it, then activates and starts it again. Every PHASE and OVERSAMPLING
// switch is heard as it is in a host that never restarts: a fade out, a gap, a fade in, no tick; in real
// time (the host's pace) and in an offline export, which restarts included is the same every time.
// A host whose first restart comes late (its message thread busy) has been taken for one that never
// restarts while it waited: that restart cuts the audio, and every later one must be clean again.
namespace
{
using hostplayers::blockSize;
using sidebyside::blockAt;
using sidebyside::never;
using sidebyside::Setting;
using sidebyside::Step;
using sidebyside::Timing;

struct Row
{
    std::string change;
    sidebyside::Play play;
    size_t judgedFrom = 0; // the step from which no tick is allowed: a late first restart may cut
    int clapRestarts = -1; // where a CLAP host restarts less often than once a step: it reads the latency as it activates

    int restartsExpected (bool clap) const
    {
        if (clap && clapRestarts >= 0)
            return clapRestarts;
        return (int) std::count_if (play.steps.begin(), play.steps.end(), [] (const Step& s) { return s.restartMs != never; });
    }
};

Row with (std::string change, double rate, std::vector<Setting> start, std::vector<Step> steps, bool riding = false, size_t judgedFrom = 0)
{
    sidebyside::Play play;
    play.rate = rate;
    play.start = std::move (start);
    play.steps = std::move (steps);
    play.riding = riding;
    play.seconds = play.steps.back().atSeconds + 1.5;
    play.waitsForLatency = true;
    return { std::move (change), std::move (play), judgedFrom };
}

Row once (std::string change, double rate, std::vector<Setting> start, std::vector<Setting> step, int restartMs, bool riding = false)
{
    auto play = sidebyside::once (rate, std::move (start), std::move (step), restartMs, riding);
    play.waitsForLatency = true;
    return { std::move (change), std::move (play) };
}

// A first switch whose restart comes late, then, a second after that restart, a switch back whose restart comes promptly.
Row lateThenPrompt (std::string change, double rate, std::vector<Setting> start, std::vector<Setting> there,
                    std::vector<Setting> back, int lateMs, int promptMs, bool riding = false)
{
    const double backAt = 0.3 + lateMs / 1000.0 + 1.0;
    return with (std::move (change), rate, std::move (start), { { 0.3, std::move (there), lateMs }, { backAt, std::move (back), promptMs } },
                 riding, 1);
}

// A switch, then a switch back as the host restarts for the first: in the block before that restart, while the
// plug-in is stopped for it, or with the first block after it. The second latency brings a second restart: in
// VST3 always (JUCE's wrapper announces a new latency that the plug-in reports as it prepares, too), in CLAP
// only when the switch back comes after the plug-in was activated.
Row backWithRestart (std::string change, double rate, std::vector<Setting> start, std::vector<Setting> there, std::vector<Setting> back,
                     Timing timing, int firstMs, int secondMs, bool riding = false)
{
    const char* when = timing == Timing::blockBeforeRestart ? ", back a block before the restart"
                       : timing == Timing::whileStopped     ? ", back while the host restarts"
                                                            : ", back with the first block after the restart";
    auto row = with (std::move (change) + when, rate, std::move (start), { { 0.3, std::move (there), firstMs }, { 0.9, std::move (back), secondMs, nullptr, timing } },
                     riding);
    if (timing != Timing::afterRestart)
        row.clapRestarts = 1;
    return row;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        once ("PHASE Natural to Linear, OS 2x", 48000.0, { { "Oversampling", "2x" } }, { { "Phase", "Linear" } }, 0),
        once ("PHASE Linear to Natural, OS 2x", 96000.0, { { "Oversampling", "2x" }, { "Phase", "Linear" } }, { { "Phase", "Natural" } }, 20, true),
        once ("PHASE Natural to Linear, OS 4x, M/S", 44100.0, { { "Oversampling", "4x" }, { "Channel Mode", "M/S" } }, { { "Phase", "Linear" } }, 50),
        once ("PHASE Linear to Natural, OS 1x, M/S", 48000.0, { { "Phase", "Linear" }, { "Channel Mode", "M/S" } }, { { "Phase", "Natural" } }, 300),
        once ("OS 1x to 4x, DRIVE 3", 48000.0, { { "Drive", "3" } }, { { "Oversampling", "4x" } }, 20, true),
        once ("OS 4x to 2x, M/S", 96000.0, { { "Oversampling", "4x" }, { "Channel Mode", "M/S" } }, { { "Oversampling", "2x" } }, 0),
        once ("OS 1x to 2x in LINEAR, DRIVE 3", 44100.0, { { "Phase", "Linear" }, { "Drive", "3" } }, { { "Oversampling", "2x" } }, 50),
        once ("OS 4x to 1x in LINEAR, M/S", 96000.0, { { "Phase", "Linear" }, { "Oversampling", "4x" }, { "Channel Mode", "M/S" } },
              { { "Oversampling", "1x" } }, 300, true),
        once ("OS 1x to 4x, DRIVE 3, host never restarts", 44100.0, { { "Drive", "3" } }, { { "Oversampling", "4x" } }, never),
        once ("PHASE Natural to Linear, OS 2x, host never restarts", 96000.0, { { "Oversampling", "2x" } }, { { "Phase", "Linear" } }, never, true),
        once ("OS 1x to 2x, bypassed", 48000.0, { { "Bypass", "On" } }, { { "Oversampling", "2x" } }, 30),
        once ("PHASE Natural to Linear, bypassed", 44100.0, { { "Bypass", "On" } }, { { "Phase", "Linear" } }, 0),
        once ("PHASE Linear to Natural, OS 2x, bypassed", 96000.0, { { "Bypass", "On" }, { "Phase", "Linear" }, { "Oversampling", "2x" } },
              { { "Phase", "Natural" } }, 50, true),
        once ("OS 1x to 4x, bypassed, host never restarts", 48000.0, { { "Bypass", "On" } }, { { "Oversampling", "4x" } }, never),
        lateThenPrompt ("OS 1x to 4x and back, DRIVE 3", 48000.0, { { "Drive", "3" } }, { { "Oversampling", "4x" } },
                        { { "Oversampling", "1x" } }, 700, 0),
        lateThenPrompt ("OS 1x to 4x and back, DRIVE 3", 48000.0, { { "Drive", "3" } }, { { "Oversampling", "4x" } },
                        { { "Oversampling", "1x" } }, 2000, 20),
        lateThenPrompt ("PHASE Natural to Linear and back, OS 2x", 44100.0, { { "Oversampling", "2x" } }, { { "Phase", "Linear" } },
                        { { "Phase", "Natural" } }, 700, 50, true),
        lateThenPrompt ("PHASE Linear to Natural and back, M/S", 96000.0, { { "Phase", "Linear" }, { "Channel Mode", "M/S" } },
                        { { "Phase", "Natural" } }, { { "Phase", "Linear" } }, 2000, 300),
        lateThenPrompt ("OS 1x to 2x and back in LINEAR, DRIVE 3", 48000.0, { { "Phase", "Linear" }, { "Drive", "3" } },
                        { { "Oversampling", "2x" } }, { { "Oversampling", "1x" } }, 700, 20),
        backWithRestart ("PHASE Natural to Linear, bypassed", 44100.0, { { "Bypass", "On" } }, { { "Phase", "Linear" } },
                         { { "Phase", "Natural" } }, Timing::afterRestart, 90, 80),
        backWithRestart ("PHASE Natural to Linear, bypassed", 44100.0, { { "Bypass", "On" } }, { { "Phase", "Linear" } },
                         { { "Phase", "Natural" } }, Timing::whileStopped, 90, 80),
        backWithRestart ("PHASE Natural to Linear, bypassed", 44100.0, { { "Bypass", "On" } }, { { "Phase", "Linear" } },
                         { { "Phase", "Natural" } }, Timing::blockBeforeRestart, 90, 80),
        backWithRestart ("PHASE Natural to Linear, OS 2x", 96000.0, { { "Oversampling", "2x" } }, { { "Phase", "Linear" } },
                         { { "Phase", "Natural" } }, Timing::afterRestart, 50, 20, true),
        backWithRestart ("OS 1x to 4x, DRIVE 3, bypassed", 48000.0, { { "Bypass", "On" }, { "Drive", "3" } }, { { "Oversampling", "4x" } },
                         { { "Oversampling", "1x" } }, Timing::whileStopped, 20, 0),
        backWithRestart ("OS 1x to 2x in LINEAR, M/S", 48000.0, { { "Phase", "Linear" }, { "Channel Mode", "M/S" } }, { { "Oversampling", "2x" } },
                         { { "Oversampling", "1x" } }, Timing::blockBeforeRestart, 50, 300),
        backWithRestart ("OS 2x to 1x, bypassed", 96000.0, { { "Bypass", "On" }, { "Oversampling", "2x" } }, { { "Oversampling", "1x" } },
                         { { "Oversampling", "2x" } }, Timing::afterRestart, 0, never),
    };
    return table;
}

/** Plays the rows side by side (each beside an instance left alone), at the host's pace unless offline. */
std::vector<sidebyside::Run> play (const std::vector<Row>& table, bool clap, bool offline)
{
    std::vector<sidebyside::Play> plays;
    for (const auto& row : table)
        plays.push_back (row.play);
    return sidebyside::play (plays, clap, offline);
}

std::string nameOf (const Row& row)
{
    std::string restarts;
    for (const auto& step : row.play.steps)
        restarts += step.restartMs == never ? std::string() : (restarts.empty() ? ", restart " : " then ") + std::to_string (step.restartMs) + " ms after";
    return row.change + " at " + juce::String (row.play.rate / 1000.0, 1).toStdString() + " kHz" + (row.play.riding ? ", riding" : "") + restarts;
}

class RestartingHost : public testing::TestWithParam<bool>
{
};

class RestartTable : public testing::TestWithParam<sidebyside::FormatAndWay>
{
};

TEST_P (RestartTable, EveryPhaseAndOversamplingSwitchFadesAroundTheRestart)
{
    const auto [clap, offline] = GetParam();
    const auto runs = play (rows(), clap, offline);
    ASSERT_EQ (runs.size(), rows().size());
    std::printf ("| %s, %s | tick (dBFS) | step ratio | longest gap | late restart's cut (dBFS) |\n|---|---|---|---|---|\n",
                 clap ? "CLAP" : "VST3", offline ? "offline" : "real time");
    for (size_t k = 0; k < runs.size(); ++k)
    {
        const auto& row = rows()[k];
        const auto& run = runs[k];
        const auto name = nameOf (row);
        const double rate = row.play.rate;
        const int judged = run.changeAt[row.judgedFrom];
        const int window = (int) (tickmeasure::windowSeconds * rate);
        const int end = run.output.getNumSamples() - window;
        const auto r = tickmeasure::measure (run.reference, run.output, judged, end, rate);
        const auto cut = row.judgedFrom > 0
                             ? tickmeasure::measure (run.reference, run.output, run.changeAt[0], judged - window, rate).tickDb
                             : 0.0;
        std::printf ("| %s | %.1f | %.2f | %.0f ms | %s |\n", name.c_str(), r.tickDb, r.stepRatio,
                     tickmeasure::longestSilenceMs (run.output, judged, rate), row.judgedFrom > 0 ? juce::String (cut, 1).toRawUTF8() : "");
        EXPECT_EQ (run.restarts, row.restartsExpected (clap)) << name;
        EXPECT_LE (r.tickDb, -60.0) << name << (offline ? ", offline" : ", real time");
        EXPECT_LE (r.stepRatio, 1.1) << name << (offline ? ", offline" : ", real time");
    }
}

// Two exports of the same project, the host restarting the plug-in on the same block each time: bit for bit the same.
TEST_P (RestartingHost, ExportsWithRestartsAreBitIdentical)
{
    const std::vector<Row> table { rows()[1], rows()[4], rows()[7], rows()[11], rows()[15], rows()[19], rows()[24] };
    const auto first = play (table, GetParam(), true), second = play (table, GetParam(), true);
    ASSERT_EQ (first.size(), table.size());
    ASSERT_EQ (second.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k)
    {
        EXPECT_EQ (first[k].restarts, table[k].restartsExpected (GetParam())) << table[k].change;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (first[k].output.getReadPointer (c), second[k].output.getReadPointer (c),
                                    sizeof (float) * (size_t) first[k].output.getNumSamples()),
                       0)
                << table[k].change << ", channel " << c;
    }
}

// An export the host starts a moment after a PHASE or OVERSAMPLING change, without a restart for it: its prepare is
// no restart, so the export starts as one from an instance opened in those settings, not with a fade-in. Also while
// the plug-in still waits for the host's restart (a change 50 ms before the export).
TEST_P (RestartingHost, AnExportStartedRightAfterALatencyChangeIsTheSameAsAnyOther)
{
    constexpr double rate = 48000.0;
    const int length = blockAt (1.0, rate);
    const auto input = tickmeasure::testSignal (rate, length);
    const std::vector<std::pair<double, Setting>> changes { { 0.2, { "Oversampling", "2x" } }, { 0.2, { "Phase", "Linear" } },
                                                            { 0.95, { "Oversampling", "2x" } }, { 0.95, { "Phase", "Linear" } } };
    for (const auto& [changeAt, change] : changes)
    {
        auto played = hostplayers::makePlayer (GetParam(), false), fresh = hostplayers::makePlayer (GetParam(), true);
        ASSERT_NE (played, nullptr);
        ASSERT_NE (fresh, nullptr);
        fresh->set (change.name, change.text);
        fresh->start (rate);
        played->start (rate);
        auto scratch = input;
        for (int start = 0; start < length; start += blockSize)
        {
            if (start == blockAt (changeAt, rate))
                played->set (change.name, change.text);
            played->play (scratch.getWritePointer (0, start), scratch.getWritePointer (1, start), blockSize);
        }
        played->startExport();

        auto exported = input, reference = input;
        for (int start = 0; start < length; start += blockSize)
        {
            played->play (exported.getWritePointer (0, start), exported.getWritePointer (1, start), blockSize);
            fresh->play (reference.getWritePointer (0, start), reference.getWritePointer (1, start), blockSize);
        }
        for (int c = 0; c < 2; ++c)
        {
            const auto* e = exported.getReadPointer (c);
            const auto* r = reference.getReadPointer (c);
            EXPECT_EQ (std::mismatch (e, e + length, r).first, e + length)
                << change.name << " at " << juce::String (changeAt, 2) << " s, channel " << c << ": the first sample that differs is "
                << std::mismatch (e, e + length, r).first - e;
        }
    }
}

// A host program that changes PHASE brings the state change's own fade (out, a hold, in) to the restart's gap: in
// real time, the host restarting at once, at each rate (the hold takes LINEAR's latency, which the rate sets).
TEST (RestartingHostVst3, AProgramThatChangesPhaseAddsItsFadeToTheRestartAndNeverTicks)
{
    const auto programs = [] (double rate, std::vector<Setting> start)
    {
        return with ("program \"Master Linear Air\" (LINEAR), then \"Init\" (NATURAL)", rate, std::move (start),
                     { { 0.3, {}, 0, "Mastering - Master Linear Air" }, { 1.5, {}, 0, "Init" } });
    };
    const std::vector<Row> table { programs (44100.0, {}), programs (48000.0, {}), programs (96000.0, { { "Oversampling", "4x" } }) };
    const auto runs = play (table, false, false);
    ASSERT_EQ (runs.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k)
    {
        const auto& run = runs[k];
        const auto& row = table[k];
        const auto name = nameOf (row);
        const double rate = row.play.rate;
        const int end = run.output.getNumSamples() - (int) (tickmeasure::windowSeconds * rate);
        const auto tick = tickmeasure::measure (run.reference, run.output, run.changeAt[0], end, rate);
        const double intoLinear = tickmeasure::longestSilenceMs (run.output, run.changeAt[0], rate, run.changeAt[1]);
        const double intoNatural = tickmeasure::longestSilenceMs (run.output, run.changeAt[1], rate);
        // The wait for LINEAR's kernel, which a busy machine makes longer, is silent too.
        const double kernelMs = 1000.0 * (run.askedAt[0] - run.changeAt[0]) / rate;
        std::printf ("| %s | tick %.1f dBFS | silence into LINEAR %.0f ms (%.0f ms of it the kernel's) | into NATURAL %.0f ms |\n",
                     name.c_str(), tick.tickDb, intoLinear, kernelMs, intoNatural);
        ASSERT_GE (run.askedAt[0], run.changeAt[0]) << name;
        EXPECT_EQ (run.restarts, 2) << name;
        EXPECT_LE (tick.tickDb, -50.0) << name;
        EXPECT_LE (tick.stepRatio, 1.1) << name;
        // The program's fade (5 ms out, 30 ms and the latency held, 10 ms in) around the restart's gap. A busy
        // computer can stall this host's audio (whose thread also loads the three rows' programs one after
        // another) so long that the plug-in finds its audio stopped and takes the program at once, as with
        // no audio running: then only the restart's own gap is heard.
        for (size_t step = 0; step < 2; ++step)
            if (run.times.audioStoppedAfter (step, blockSize, rate))
                std::printf ("[ figures  ] %s: the host began no block for %.0f ms around program %zu, which the plug-in may have taken without its fade\n",
                             name.c_str(), run.times.longestGapAfter (step), step + 1);
        if (! run.times.audioStoppedAfter (0, blockSize, rate))
            EXPECT_GT (intoLinear, 30.0) << name;
        EXPECT_LT (intoLinear - kernelMs, 600.0) << name;
        if (! run.times.audioStoppedAfter (1, blockSize, rate))
            EXPECT_GT (intoNatural, 30.0) << name;
        EXPECT_LT (intoNatural, 300.0) << name;
    }
}

// A whole state as a host keeps it in a project: saved from an instance of the format that played in these settings.
std::vector<uint8_t> stateSavedIn (bool clap, const std::vector<Setting>& settings)
{
    const auto player = hostplayers::makePlayer (clap);
    if (player == nullptr)
        return {};
    for (const auto& setting : settings)
        player->set (setting.name, setting.text);
    player->start (44100.0);
    float left[blockSize] {}, right[blockSize] {};
    for (int block = 0; block < 8; ++block)
        player->play (left, right, blockSize);
    player->settle();
    return player->saveState();
}

// PHASE to LINEAR, then a host program (VST3) or a restored state in NATURAL as the host restarts for LINEAR's
// latency (while the plug-in is stopped, or with the first block after the restart), bypassed or not: the host
// restarts again for NATURAL's latency, and the audio comes back faded, in real time and offline.
TEST_P (RestartingHost, AProgramOrAStateThatComesWithTheRestartNeverTicks)
{
    const bool clap = GetParam();
    std::vector<Row> table;
    for (const bool bypassed : { true, false })
    {
        const auto start = bypassed ? std::vector<Setting> { { "Bypass", "On" } } : std::vector<Setting> {};
        auto stateSettings = start;
        stateSettings.insert (stateSettings.end(), { { "A Presence Gain", "-6" }, { "A Low Gain", "4" } });
        const auto state = stateSavedIn (clap, stateSettings);
        ASSERT_FALSE (state.empty());
        for (const auto timing : { Timing::afterRestart, Timing::whileStopped })
        {
            const auto when = std::string (timing == Timing::afterRestart ? " after" : " during") + " the restart" + (bypassed ? ", bypassed" : "");
            if (! clap)
                table.push_back (with ("LINEAR, then program \"Mix Bus Warmth\" (NATURAL)" + when, 44100.0, start,
                                       { { 0.3, { { "Phase", "Linear" } }, 90 }, { 0.9, {}, 80, "Mix Bus - Mix Bus Warmth", timing } }));
            auto row = with ("LINEAR, then a saved state in NATURAL" + when, 44100.0, start,
                             { { 0.3, { { "Phase", "Linear" } }, 90 }, { 0.9, {}, 80, nullptr, timing, state } });
            if (clap && timing != Timing::afterRestart)
                row.clapRestarts = 1;
            table.push_back (std::move (row));
        }
    }
    for (const bool offline : { false, true })
    {
        const auto runs = play (table, clap, offline);
        ASSERT_EQ (runs.size(), table.size());
        for (size_t k = 0; k < table.size(); ++k)
        {
            const auto& run = runs[k];
            const auto name = nameOf (table[k]) + (clap ? ", CLAP" : ", VST3") + (offline ? ", offline" : ", real time");
            const double rate = table[k].play.rate;
            const int end = run.output.getNumSamples() - (int) (tickmeasure::windowSeconds * rate);
            const auto tick = tickmeasure::measure (run.reference, run.output, run.changeAt[0], end, rate);
            std::printf ("| %s | tick %.1f dBFS | step ratio %.2f | restarts %d |\n", name.c_str(), tick.tickDb, tick.stepRatio, run.restarts);
            EXPECT_EQ (run.restarts, table[k].restartsExpected (clap)) << name;
            EXPECT_LE (tick.tickDb, -60.0) << name;
            EXPECT_LE (tick.stepRatio, 1.1) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, RestartingHost, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return std::string (info.param ? "CLAP" : "VST3"); });

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, RestartTable, testing::ValuesIn (sidebyside::everyFormatAndWay()),
                          [] (const testing::TestParamInfo<sidebyside::FormatAndWay>& instance) { return sidebyside::nameOf (instance); });
}
