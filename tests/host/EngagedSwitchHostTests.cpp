#include "SideBySide.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Every stepped control switched while another control is engaged (LISTEN A or B, a BAND SOLO, DELTA or
// the host's bypass), through the built VST3 and CLAP, in both phases, in a host that restarts the plug-in
// when it asks for a new latency and in one that never does. What is heard may change, but with no tick:
// the difference from an instance left alone, above 5 kHz, stays at or below -50 dBFS, and the sharpest
// step, where it is louder than that, at most 1.1 times the sharpest of the sound before the switch or of
// the new sound once settled. A CHANNEL MODE switch, with channel B set otherwise, also moves the lows
// (below 200 Hz) no further than the two modes differ there, against an instance started in the new mode.
namespace
{
using sidebyside::Case;
using sidebyside::kept;
using sidebyside::Play;
using sidebyside::Setting;
using Settings = std::vector<Setting>;

constexpr double tickLimitDb = -50.0;

struct Engaged
{
    const char* name;
    Settings settings;
};

const std::vector<Engaged>& engagedControls()
{
    static const std::vector<Engaged> list = {
        { "LISTEN A", { { "Listen", "A" } } },    { "LISTEN B", { { "Listen", "B" } } },
        { "SOLO 1", { { "Band Solo", "1" } } },   { "SOLO 2", { { "Band Solo", "2" } } },
        { "SOLO 3", { { "Band Solo", "3" } } },   { "SOLO 4", { { "Band Solo", "4" } } },
        { "DELTA", { { "Delta", "On" } } },       { "host bypass", { { "Bypass", "On" } } },
    };
    return list;
}

struct Switch
{
    std::string name;
    Settings start, step;
    bool latency = false;     // the switch changes the plug-in's latency
    bool channelMode = false; // the switch changes what the lows play
};

struct Setup
{
    double rate;
    int os; // 0 for 1x, 2 for 4x
    bool riding;
};

const char* const bandNames[] = { "Low", "Warmth", "Presence", "Air" };

std::string bandParameter (const char* channel, int band, const char* kind)
{
    return std::string (channel) + " " + bandNames[band] + " " + kind;
}

// Channel A and B each with an EQ that every band key is heard on, unlike each other.
Settings bothEqs()
{
    Settings s { { "Drive", "0" }, { "Iron", "Clean" } };
    const char* a[4][2] = { { "6", "68 Hz" }, { "-5", "330 Hz" }, { "6", "3.3 kHz" }, { "6", "8.2 kHz" } };
    const char* b[4][2] = { { "-4", "100 Hz" }, { "5", "560 Hz" }, { "-6", "1.5 kHz" }, { "4", "12 kHz" } };
    for (int band = 0; band < 4; ++band)
    {
        s.push_back ({ kept (bandParameter ("A", band, "Gain")), a[band][0] });
        s.push_back ({ kept (bandParameter ("A", band, "Freq")), a[band][1] });
        s.push_back ({ kept (bandParameter ("B", band, "Gain")), b[band][0] });
        s.push_back ({ kept (bandParameter ("B", band, "Freq")), b[band][1] });
    }
    return s;
}

std::vector<Switch> switches (size_t engaged, const Setup& setup, bool linear)
{
    const char* const modes[] = { "Link", "L/R", "M/S" };
    std::vector<Switch> list;
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            if (from != to)
                list.push_back ({ std::string ("CHANNEL MODE ") + modes[from] + " to " + modes[to],
                                  { { "Channel Mode", modes[from] } }, { { "Channel Mode", modes[to] } }, false, true });
    list.push_back ({ linear ? "PHASE Linear to Natural" : "PHASE Natural to Linear", {}, { { "Phase", linear ? "Natural" : "Linear" } }, true });
    list.push_back ({ setup.os == 0 ? "OVERSAMPLING 1x to 4x" : "OVERSAMPLING 4x to 1x", {}, { { "Oversampling", setup.os == 0 ? "4x" : "1x" } }, true });
    list.push_back ({ "IRON Clean to Hot", {}, { { "Iron", "Hot" } } });
    for (int band = 0; band < 4; ++band)
    {
        const std::string name = std::string ("A ") + bandNames[band];
        list.push_back ({ name + " IN off", {}, { { kept (bandParameter ("A", band, "In")), "Out" } } });
        const bool shelf = band == 0 || band == 3; // as the band starts
        list.push_back ({ name + (shelf ? " SHELF off" : " SHELF on"), {}, { { kept (bandParameter ("A", band, "Shelf")), shelf ? "Bell" : "Shelf" } } });
    }
    list.push_back ({ "B Warmth SHELF on, M/S", { { "Channel Mode", "M/S" } }, { { "B Warmth Shelf", "Shelf" } } });
    list.push_back ({ "B Low IN off, L/R", { { "Channel Mode", "L/R" } }, { { "B Low In", "Out" } } });
    list.push_back ({ "EQ IN off", {}, { { "EQ In", "Off" } } });
    list.push_back ({ "AUTO GAIN on", {}, { { "Auto Gain", "On" } } });
    list.push_back ({ "TRUE GAIN on", {}, { { "True Gain", "On" } } });
    list.push_back ({ "FREQ STEP Free to HW", { { "Freq Step", "Free" } }, { { "Freq Step", "HW" } } });
    list.push_back ({ "GAIN STEP Free to 2 dB", {}, { { "Gain Step", "2 dB" } } });

    // The auditions themselves, switched from what is engaged or beside it.
    const std::string engagedName = engagedControls()[engaged].name;
    if (engagedName == "LISTEN A")
        list.push_back ({ "LISTEN A to B", {}, { { "Listen", "B" } } });
    else if (engagedName == "LISTEN B")
        list.push_back ({ "LISTEN B to Off", {}, { { "Listen", "Off" } } });
    else
        list.push_back ({ "LISTEN Off to A", {}, { { "Listen", "A" } } });
    if (engagedName.rfind ("SOLO", 0) == 0)
    {
        const int band = engagedName.back() - '0';
        const auto next = std::to_string (band % 4 + 1);
        list.push_back ({ "SOLO " + std::to_string (band) + " to " + next, {}, { { "Band Solo", kept (next) } } });
        list.push_back ({ "SOLO " + std::to_string (band) + " to Off", {}, { { "Band Solo", "Off" } } });
    }
    else
    {
        list.push_back ({ "SOLO Off to 3", {}, { { "Band Solo", "3" } } });
    }
    list.push_back (engagedName == "DELTA" ? Switch { "DELTA off", {}, { { "Delta", "Off" } } } : Switch { "DELTA on", {}, { { "Delta", "On" } } });
    list.push_back (engagedName == "host bypass" ? Switch { "host bypass off", {}, { { "Bypass", "Off" } } }
                                                 : Switch { "host bypass on", {}, { { "Bypass", "On" } } });
    return list;
}

// Each engaged control plays its switches at one rate, oversampling and ride of A Low Gain per phase;
// over the table each phase meets every rate with each oversampling choice, at rest and riding.
Setup setupFor (size_t engaged, bool linear)
{
    static const Setup natural[] = { { 48000.0, 0, false }, { 44100.0, 2, true },  { 96000.0, 0, true },  { 48000.0, 2, false },
                                     { 44100.0, 0, false }, { 96000.0, 2, false }, { 48000.0, 0, true },  { 96000.0, 2, true } };
    static const Setup linearPhase[] = { { 96000.0, 2, true }, { 48000.0, 0, false }, { 44100.0, 2, false }, { 96000.0, 0, true },
                                         { 48000.0, 2, true }, { 44100.0, 0, true },  { 96000.0, 0, false }, { 48000.0, 2, false } };
    return (linear ? linearPhase : natural)[engaged];
}

/**
    Every switch in both phases beside one engaged control. Natural phase plays in real time, linear phase as
    an offline export, which waits for its kernels; a switch of latency plays both ways: in real time with
    a host that restarts the plug-in, offline with one that never does.
*/
std::vector<Case> cases (size_t engaged, bool offline)
{
    const int restartDelays[] = { 0, 20, 50, 300 };
    std::vector<Case> list;
    for (const bool linear : { false, true })
    {
        const auto setup = setupFor (engaged, linear);
        for (const auto& sw : switches (engaged, setup, linear))
        {
            if (! sw.latency && linear != offline)
                continue;
            Case c;
            c.play.rate = setup.rate;
            c.play.riding = setup.riding;
            // A new latency may wait half a second for a restart that never comes; a kernel takes its time.
            c.play.seconds = sw.latency ? 1.5 : (linear ? 1.0 : 0.6);
            // A ride changes the sound all along: then an instance started in the final settings rides beside.
            // So does one for a channel mode, whose lows are judged against it.
            c.play.settledInstance = setup.riding || sw.channelMode;
            if (sw.channelMode)
            {
                c.lowsSettleSeconds = linear ? 0.5 : 0.08;
                c.lowsMovedJudged = ! (linear && setup.riding);
            }
            c.play.settledAfter = setup.riding ? 0.0 : (sw.latency ? 0.85 : (linear ? 0.45 : 0.15));
            // The channel mode first: leaving Link copies A to B, which then takes its own EQ.
            for (const auto& s : sw.start)
                if (std::string (s.name) == "Channel Mode")
                    c.play.start.push_back (s);
            const auto eqs = bothEqs();
            c.play.start.insert (c.play.start.end(), eqs.begin(), eqs.end());
            c.play.start.push_back ({ "Phase", linear ? "Linear" : "Natural" });
            c.play.start.push_back ({ "Oversampling", setup.os == 0 ? "1x" : "4x" });
            const auto& on = engagedControls()[engaged].settings;
            c.play.start.insert (c.play.start.end(), on.begin(), on.end());
            for (const auto& s : sw.start)
                if (std::string (s.name) != "Channel Mode")
                    c.play.start.push_back (s);
            c.play.steps = { { 0.3, sw.step, offline ? sidebyside::never : restartDelays[list.size() % 4] } };
            c.name = sw.name + (linear ? ", LINEAR, " : ", NATURAL, ") + juce::String (setup.rate / 1000.0, 1).toStdString() + " kHz, OS "
                     + (setup.os == 0 ? "1x" : "4x") + (setup.riding ? ", riding" : "");
            list.push_back (c);
        }
    }
    return list;
}

// One test per format, engaged control, way of playing (real time with a restarting host, or offline) and half of
// the switches (every other one), so that each stays far from its time-out on a busy machine.
class SwitchWhileEngaged : public testing::TestWithParam<std::tuple<bool, size_t, bool, size_t>>
{
};

TEST_P (SwitchWhileEngaged, EverySteppedControlSwitchesWithoutATick)
{
    const auto [clap, engaged, offline, half] = GetParam();
    std::printf ("| %s, %s engaged | tick (dBFS) / step ratio (largest step, dBFS) |\n|---|---|\n", clap ? "CLAP" : "VST3",
                 engagedControls()[engaged].name);
    const auto all = cases (engaged, offline);
    std::vector<Case> list;
    for (size_t k = half; k < all.size(); k += 2)
        list.push_back (all[k]);
    // A step below the tick limit could not tick above it: such steps pass whatever their ratio (a soloed
    // high band plays so little of the programme that the faintest ripple looks sharp).
    sidebyside::playAndCheck (list, clap, offline, offline ? "offline, no restart" : "real time, restarting host", tickLimitDb, tickLimitDb);
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, SwitchWhileEngaged,
                          testing::Combine (testing::Values (false, true), testing::Range<size_t> (0, 8), testing::Values (false, true),
                                            testing::Range<size_t> (0, 2)),
                          [] (const testing::TestParamInfo<std::tuple<bool, size_t, bool, size_t>>& info) {
                              auto name = std::string (std::get<0> (info.param) ? "CLAP_" : "VST3_") + engagedControls()[std::get<1> (info.param)].name
                                          + (std::get<2> (info.param) ? "_offline_" : "_real_time_") + std::to_string (std::get<3> (info.param) + 1)
                                          + "_of_2";
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch))
                                      ch = '_';
                              return name;
                          });
}
