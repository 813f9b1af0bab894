#include "../LaneDifference.h"
#include "SideBySide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Leaving LINK with channel B set by the host to channel A's values, through the built VST3 and CLAP as a host plays
// them, in real time and as an offline export: the output goes on as that of an instance staying in LINK, the whole
// difference (not only its highs) at -80 dBFS or lower, with the high-pass, the LOW shelf or a mix of every filter
// and band of A at work, to L/R and to M/S, in both phases.
namespace
{
using sidebyside::Case;
using sidebyside::Setting;
using Settings = std::vector<Setting>;

struct Setup
{
    double rate;
    int os; // 0 for 1x, 2 for 4x
};

struct Eq
{
    const char* name;
    Settings a;                  // channel A's values, sent as they are for channel B too
    Setup natural, linearPhase;  // where each phase plays it
};

// The issue's own cases at 48 kHz first; over the table each phase meets every rate and both oversampling choices.
const std::vector<Eq>& eqs()
{
    static const std::vector<Eq> list = {
        { "A HPF 39 Hz", { { "A HPF", "39 Hz" } }, { 48000.0, 0 }, { 44100.0, 2 } },
        { "A LOW shelf +6 dB", { { "A Low Gain", "6" } }, { 48000.0, 0 }, { 96000.0, 2 } },
        { "A LPF 6 kHz, WARMTH bell +20 dB at 82 Hz",
          { { "A LPF", "6 kHz" }, { "A Warmth Gain", "20" }, { "A Warmth Bandwidth", "0" }, { "A Warmth Freq", "82 Hz" } },
          { 44100.0, 2 }, { 48000.0, 0 } },
        { "a mix of A",
          { { "A HPF", "22 Hz" }, { "A LPF", "18 kHz" }, { "A Low Gain", "5" }, { "A Low Freq", "47 Hz" }, { "A Warmth Gain", "-6" },
            { "A Warmth Bandwidth", "3" }, { "A Presence Gain", "7" }, { "A Presence Freq", "3.3 kHz" }, { "A Air Gain", "-4" } },
          { 96000.0, 2 }, { 48000.0, 2 } },
    };
    return list;
}

/** Channel B's control of the same name as channel A's. */
const char* channelBOf (const char* name)
{
    std::string b (name);
    b[0] = 'B';
    return sidebyside::kept (b);
}

std::vector<Case> cases()
{
    std::vector<Case> list;
    for (const bool linear : { false, true })
        for (const auto& eq : eqs())
            for (const char* mode : { "L/R", "M/S" })
            {
                const auto& setup = linear ? eq.linearPhase : eq.natural;
                Case c;
                c.play.rate = setup.rate;
                c.play.seconds = linear ? 1.2 : 0.8;
                for (const auto& s : eq.a)
                {
                    c.play.start.push_back (s);
                    c.play.start.push_back ({ channelBOf (s.name), s.text });
                }
                c.play.start.push_back ({ "Phase", linear ? "Linear" : "Natural" });
                c.play.start.push_back ({ "Oversampling", setup.os == 0 ? "1x" : "4x" });
                c.play.steps = { { 0.3, { { "Channel Mode", mode } }, sidebyside::never } };
                c.name = std::string (eq.name) + ", LINK to " + mode + (linear ? ", LINEAR, " : ", NATURAL, ")
                         + juce::String (setup.rate / 1000.0, 1).toStdString() + " kHz, OS " + (setup.os == 0 ? "1x" : "4x");
                list.push_back (c);
            }
    return list;
}

double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return 10.0 * std::log10 (std::max (sum / std::max (1, b.getNumSamples() - from), 1.0e-20));
}
}

class LeavingLinkSound : public testing::TestWithParam<bool>
{
};

TEST_P (LeavingLinkSound, ChannelBSetAlikeByTheHostPlaysOnAsInLink)
{
    const bool clap = GetParam();
    const auto list = cases();
    std::vector<sidebyside::Play> plays;
    for (const auto& c : list)
        plays.push_back (c.play);
    std::printf ("| %s | whole difference (dBFS): both outputs / B's side (right or side) / A's side; the right output's RMS |\n|---|---|\n",
                 clap ? "CLAP" : "VST3");
    for (const bool offline : { true, false })
    {
        const auto runs = sidebyside::play (plays, clap, offline);
        ASSERT_EQ (runs.size(), list.size());
        for (size_t k = 0; k < list.size(); ++k)
        {
            const auto& run = runs[k];
            const bool midSide = list[k].name.find ("M/S") != std::string::npos;
            const int from = run.changeAt.front(), to = run.output.getNumSamples();
            using lanedifference::Part;
            const double whole = lanedifference::peakDb (run.reference, run.output, from, to);
            const double bSide = lanedifference::peakDb (run.reference, run.output, from, to, midSide ? Part::side : Part::right);
            const double aSide = lanedifference::peakDb (run.reference, run.output, from, to, midSide ? Part::mid : Part::left);
            const auto how = offline ? "offline" : "real time";
            std::printf ("| %s, %s | %.1f / %.1f / %.1f; %.1f dBFS |\n", list[k].name.c_str(), how, whole, bSide, aSide,
                         rmsDb (run.reference, 1, from));
            EXPECT_LE (whole, -80.0) << list[k].name << ", " << how;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, LeavingLinkSound, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return std::string (info.param ? "CLAP" : "VST3"); });

// Every channel mode switch the host makes with channel B set otherwise, through the built VST3 and CLAP as a host
// plays them, in real time and as an offline export, in both phases: the lows move no further than the two modes
// differ there, against instances that stay in the old and start in the new mode. Both channels boost the lows and
// high-pass them (what a cleared filter would warm up from); channel B differs at the top, or in the lows too.
namespace
{
std::vector<Case> differingCases()
{
    const Settings lows { { "Drive", "0" },          { "Iron", "Clean" },    { "A Low Gain", "12" }, { "A Low Freq", "100 Hz" },
                          { "A HPF", "39 Hz" },      { "B Low Gain", "12" }, { "B Low Freq", "100 Hz" }, { "B HPF", "39 Hz" } };
    const struct
    {
        const char* name;
        Settings b;
        Setup natural, linearPhase;
    } rows[] = {
        { "B's PRESENCE +2 dB", { { "B Presence Gain", "2" } }, { 48000.0, 0 }, { 96000.0, 2 } },
        { "B's LOW +4 dB at 150 Hz, HPF 68 Hz", { { "B Low Gain", "4" }, { "B Low Freq", "150 Hz" }, { "B HPF", "68 Hz" } },
          { 44100.0, 2 }, { 48000.0, 0 } },
    };
    const char* const modes[] = { "Link", "L/R", "M/S" };
    std::vector<Case> list;
    for (const bool linear : { false, true })
        for (const auto& row : rows)
            for (int from = 0; from < 3; ++from)
                for (int to = 0; to < 3; ++to)
                {
                    if (from == to)
                        continue;
                    const auto& setup = linear ? row.linearPhase : row.natural;
                    Case c;
                    c.play.rate = setup.rate;
                    c.play.seconds = linear ? 1.2 : 0.8;
                    c.play.settledInstance = true;
                    // The channel mode first: a host's switch copies nothing, and channel B then takes its own values.
                    c.play.start = { { "Channel Mode", modes[from] } };
                    c.play.start.insert (c.play.start.end(), lows.begin(), lows.end());
                    c.play.start.insert (c.play.start.end(), row.b.begin(), row.b.end());
                    c.play.start.push_back ({ "Phase", linear ? "Linear" : "Natural" });
                    c.play.start.push_back ({ "Oversampling", setup.os == 0 ? "1x" : "4x" });
                    c.play.steps = { { 0.3, { { "Channel Mode", modes[to] } }, sidebyside::never } };
                    c.lowsSettleSeconds = linear ? 0.5 : 0.08;
                    c.name = std::string (row.name) + ", " + modes[from] + " to " + modes[to] + (linear ? ", LINEAR, " : ", NATURAL, ")
                             + juce::String (setup.rate / 1000.0, 1).toStdString() + " kHz, OS " + (setup.os == 0 ? "1x" : "4x");
                    list.push_back (c);
                }
    return list;
}
}

class ChannelModeLowsSound : public testing::TestWithParam<bool>
{
};

TEST_P (ChannelModeLowsSound, EverySwitchWithChannelBSetOtherwiseMovesTheLowsNoFurtherThanTheModesDiffer)
{
    const bool clap = GetParam();
    std::printf ("| %s | tick (dBFS) / step ratio (largest step, dBFS); the lows moved, the modes differ there, after the switch |\n|---|---|\n",
                 clap ? "CLAP" : "VST3");
    for (const bool offline : { true, false })
        sidebyside::playAndCheck (differingCases(), clap, offline, offline ? "offline" : "real time", -50.0, -50.0);
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, ChannelModeLowsSound, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return std::string (info.param ? "CLAP" : "VST3"); });
