#include "HostPlayers.h"
#include "../TickMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// The built VST3 and CLAP in a host that restarts the plug-in to take a new latency, as every CLAP host
// must and as Steinberg's sequence for restartComponent does: 0, 20, 50 or 300 ms after the plug-in asks,
// the host stops and deactivates it, then activates and starts it again. Every PHASE and OVERSAMPLING
// switch is heard as it is in a host that never restarts: a fade out, a gap, a fade in, no tick; in real
// time (the host's pace) and in an offline export, which restarts included is the same every time.
namespace
{
using hostplayers::blockSize;

constexpr int never = -1;

struct Setting
{
    const char* name;
    const char* text;
};

struct Row
{
    std::string change;
    double rate;
    std::vector<Setting> start;
    std::vector<Setting> step;
    int restartMs;
    bool riding = false; // the host automates A Low Gain all along
};

struct Run
{
    juce::AudioBuffer<float> reference, output;
    int changeAt = 0, restarts = 0;
    double silentMs = 0.0;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        { "PHASE Natural to Linear, OS 2x", 48000.0, { { "Oversampling", "2x" } }, { { "Phase", "Linear" } }, 0 },
        { "PHASE Linear to Natural, OS 2x", 96000.0, { { "Oversampling", "2x" }, { "Phase", "Linear" } }, { { "Phase", "Natural" } }, 20, true },
        { "PHASE Natural to Linear, OS 4x, M/S", 44100.0, { { "Oversampling", "4x" }, { "Channel Mode", "M/S" } }, { { "Phase", "Linear" } }, 50 },
        { "PHASE Linear to Natural, OS 1x, M/S", 48000.0, { { "Phase", "Linear" }, { "Channel Mode", "M/S" } }, { { "Phase", "Natural" } }, 300 },
        { "OS 1x to 4x, DRIVE 3", 48000.0, { { "Drive", "3" } }, { { "Oversampling", "4x" } }, 20, true },
        { "OS 4x to 2x, M/S", 96000.0, { { "Oversampling", "4x" }, { "Channel Mode", "M/S" } }, { { "Oversampling", "2x" } }, 0 },
        { "OS 1x to 2x in LINEAR, DRIVE 3", 44100.0, { { "Phase", "Linear" }, { "Drive", "3" } }, { { "Oversampling", "2x" } }, 50 },
        { "OS 4x to 1x in LINEAR, M/S", 96000.0, { { "Phase", "Linear" }, { "Oversampling", "4x" }, { "Channel Mode", "M/S" } },
          { { "Oversampling", "1x" } }, 300, true },
        { "OS 1x to 4x, DRIVE 3, host never restarts", 44100.0, { { "Drive", "3" } }, { { "Oversampling", "4x" } }, never },
        { "PHASE Natural to Linear, OS 2x, host never restarts", 96000.0, { { "Oversampling", "2x" } }, { { "Phase", "Linear" } }, never, true },
    };
    return table;
}

std::unique_ptr<hostplayers::Player> started (const Row& row, bool clap, bool offline)
{
    auto player = hostplayers::makePlayer (clap, offline);
    if (player == nullptr)
        return nullptr;
    for (const auto& s : row.start)
    {
        player->set (s.name, s.text);
        if (std::string (s.name) == "Channel Mode")
            player->settle(); // leaving Link copies channel A to B on the message thread
    }
    player->start (row.rate);
    return player;
}

/** Plays the rows side by side (each beside an instance left alone), at the host's pace unless offline. */
std::vector<Run> play (const std::vector<Row>& table, bool clap, bool offline)
{
    constexpr double seconds = 1.8;
    std::vector<Run> runs (table.size());
    std::vector<std::unique_ptr<hostplayers::Player>> changed, still;
    std::vector<int> restartAt (table.size(), -1), length (table.size());
    for (size_t k = 0; k < table.size(); ++k)
    {
        changed.push_back (started (table[k], clap, offline));
        still.push_back (started (table[k], clap, offline));
        if (changed.back() == nullptr || still.back() == nullptr)
        {
            ADD_FAILURE() << "the plug-in did not load";
            return {};
        }
        length[k] = (int) (seconds * table[k].rate) / blockSize * blockSize;
        runs[k].changeAt = (int) (0.3 * table[k].rate) / blockSize * blockSize;
        runs[k].reference = tickmeasure::testSignal (table[k].rate, length[k]);
        runs[k].output = runs[k].reference;
    }

    auto playBlock = [&] (size_t k, int start) {
        auto& run = runs[k];
        const auto& row = table[k];
        if (row.riding)
        {
            const auto gain = juce::String (-4.0 + 4.0 * std::sin (start / row.rate * 5.0), 1);
            changed[k]->set ("A Low Gain", gain.toRawUTF8());
            still[k]->set ("A Low Gain", gain.toRawUTF8());
        }
        if (start == run.changeAt)
            for (const auto& s : row.step)
                changed[k]->set (s.name, s.text);
        if (restartAt[k] >= 0 && start >= restartAt[k])
        {
            changed[k]->restart();
            ++run.restarts;
            restartAt[k] = -1;
        }
        changed[k]->play (run.output.getWritePointer (0, start), run.output.getWritePointer (1, start), blockSize);
        still[k]->play (run.reference.getWritePointer (0, start), run.reference.getWritePointer (1, start), blockSize);
        if (row.restartMs != never && restartAt[k] < 0 && changed[k]->asksForRestart())
            restartAt[k] = start + blockSize + (int) (row.restartMs * row.rate / 1000.0);
    };

    // Each instance gets its blocks at its own rate's pace (offline, as fast as they come).
    std::vector<int> played (table.size(), 0);
    const auto begin = std::chrono::steady_clock::now();
    for (bool more = true; more;)
    {
        more = false;
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        for (size_t k = 0; k < table.size(); ++k)
        {
            for (; played[k] < length[k] && (offline || played[k] <= elapsed * table[k].rate); played[k] += blockSize)
                playBlock (k, played[k]);
            more = more || played[k] < length[k];
        }
        if (more)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (size_t k = 0; k < table.size(); ++k)
        runs[k].silentMs = tickmeasure::longestSilenceMs (runs[k].output, runs[k].changeAt, table[k].rate);
    return runs;
}

class RestartingHost : public testing::TestWithParam<bool>
{
};

TEST_P (RestartingHost, EveryPhaseAndOversamplingSwitchFadesAroundTheRestartInRealTimeAndOffline)
{
    const bool clap = GetParam();
    for (const bool offline : { false, true })
    {
        const auto runs = play (rows(), clap, offline);
        ASSERT_EQ (runs.size(), rows().size());
        std::printf ("| %s, %s | tick (dBFS) | step ratio | longest gap |\n|---|---|---|---|\n", clap ? "CLAP" : "VST3",
                     offline ? "offline" : "real time");
        for (size_t k = 0; k < runs.size(); ++k)
        {
            const auto& row = rows()[k];
            const auto& run = runs[k];
            const auto name = row.change + " at " + juce::String (row.rate / 1000.0, 1).toStdString() + " kHz"
                              + (row.riding ? ", riding" : "")
                              + (row.restartMs == never ? std::string() : ", restart " + std::to_string (row.restartMs) + " ms after");
            const int end = run.output.getNumSamples() - (int) (tickmeasure::windowSeconds * row.rate);
            const auto r = tickmeasure::measure (run.reference, run.output, run.changeAt, end, row.rate);
            std::printf ("| %s | %.1f | %.2f | %.0f ms |\n", name.c_str(), r.tickDb, r.stepRatio, run.silentMs);
            EXPECT_EQ (run.restarts, row.restartMs == never ? 0 : 1) << name;
            EXPECT_LE (r.tickDb, -50.0) << name << (offline ? ", offline" : ", real time");
            EXPECT_LE (r.stepRatio, 1.1) << name << (offline ? ", offline" : ", real time");
        }
    }
}

// Two exports of the same project, the host restarting the plug-in on the same block each time: bit for bit the same.
TEST_P (RestartingHost, ExportsWithRestartsAreBitIdentical)
{
    const std::vector<Row> table { rows()[1], rows()[4], rows()[7] };
    const auto first = play (table, GetParam(), true), second = play (table, GetParam(), true);
    ASSERT_EQ (first.size(), table.size());
    ASSERT_EQ (second.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k)
    {
        EXPECT_EQ (first[k].restarts, 1) << table[k].change;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (first[k].output.getReadPointer (c), second[k].output.getReadPointer (c),
                                    sizeof (float) * (size_t) first[k].output.getNumSamples()),
                       0)
                << table[k].change << ", channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, RestartingHost, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return std::string (info.param ? "CLAP" : "VST3"); });
}
