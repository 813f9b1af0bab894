#include "SideBySide.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A soloed band's FREQ, BANDWIDTH or GAIN jumps, as a typed value, a reset to the default or stepping
// automation makes it jump: to either end of its range and back to its default, through the built VST3
// and CLAP, in both phases, in real time and as an offline export. The soloed band is heard as it goes,
// with no tick: the difference from an instance left alone, above 5 kHz, stays at or below -60 dBFS, and
// the sharpest step, where it is louder than -50 dBFS, at most 1.1 times the sharpest of the sound before
// the jump or of the new sound once settled.
namespace
{
using sidebyside::Case;
using sidebyside::kept;
using sidebyside::Play;
using sidebyside::Setting;
using Settings = std::vector<Setting>;

constexpr double tickLimitDb = -60.0;
constexpr double stepLimitDb = -50.0;

const char* const bandNames[] = { "Low", "Warmth", "Presence", "Air" };
// Each band's lowest and highest frequency, and its default.
const char* const frequencies[4][3] = {
    { "22 Hz", "1 kHz", "100 Hz" }, { "82 Hz", "3.9 kHz", "560 Hz" }, { "220 Hz", "10 kHz", "2.2 kHz" }, { "560 Hz", "27 kHz", "8.2 kHz" }
};

enum Kind { freq, bandwidth, gain };

struct Jump
{
    int band; // 0..3
    Kind kind;
    const char* from;
    const char* to;
    const char* channel = "A";
    const char* mode = "Link";
};

// The jumps of one band: over its whole range, back to the default and away from it. The solo of a shelf
// (LOW and AIR as they start) does not hear its bandwidth: one jump shows that it stays as it is.
std::vector<Jump> jumpsOf (int band)
{
    const auto& f = frequencies[band];
    std::vector<Jump> list { { band, freq, f[0], f[1] }, { band, freq, f[1], f[2] }, { band, freq, f[2], f[0] }, { band, bandwidth, "0", "10" } };
    if (band == 1 || band == 2)
        list.insert (list.end(), { { band, bandwidth, "10", "5" }, { band, bandwidth, "5", "0" } });
    list.push_back ({ band, gain, "-20", "20" });
    return list;
}

struct Setup
{
    double rate;
    bool os4x;
    bool riding; // the host rides A Low Gain all along
};

// Each group of jumps (a band's, or one on channel B) plays at one rate and oversampling choice per
// phase; over the groups each phase meets every rate with each choice, at rest and riding.
Setup setupFor (int group, bool linear)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int shift = linear ? 1 : 0;
    return { rates[(group + shift) % 3], (group / 3 + shift) % 2 == 1, group != 0 && (group + shift) % 2 == 1 };
}

Settings startOf (const Jump& jump, bool linear, const Setup& setup)
{
    Settings start { { "Channel Mode", jump.mode }, { "Drive", "0" },  { "Iron", "Clean" }, { "Phase", linear ? "Linear" : "Natural" },
                     { "Oversampling", setup.os4x ? "4x" : "1x" }, { "Band Solo", kept (std::to_string (jump.band + 1)) } };
    const auto addBand = [&] (const std::string& channel) {
        const auto parameter = [&] (const char* kind) { return kept (channel + " " + bandNames[jump.band] + " " + kind); };
        start.push_back ({ parameter ("Gain"), jump.kind == gain ? jump.from : "6" });
        start.push_back ({ parameter ("Freq"), jump.kind == freq ? jump.from : frequencies[jump.band][2] });
        start.push_back ({ parameter ("Bandwidth"), jump.kind == bandwidth ? jump.from : "5" });
    };
    // Channel B's band starts as channel A's, which leaving Link copies to it.
    addBand ("A");
    if (std::string (jump.channel) != "A")
        addBand (jump.channel);
    return start;
}

std::vector<Case> cases (bool linear)
{
    std::vector<std::vector<Jump>> groups;
    for (int band = 0; band < 4; ++band)
        groups.push_back (jumpsOf (band));
    // Lane 1 on channel B's band: left and right, and the side of M/S.
    groups.push_back ({ { 2, freq, "220 Hz", "10 kHz", "B", "L/R" }, { 2, bandwidth, "0", "10", "B", "L/R" } });
    groups.push_back ({ { 1, freq, "3.9 kHz", "82 Hz", "B", "M/S" }, { 1, bandwidth, "10", "0", "B", "M/S" } });

    const char* const kindNames[] = { "FREQ", "BANDWIDTH", "GAIN" };
    std::vector<Case> list;
    for (int group = 0; group < (int) groups.size(); ++group)
    {
        const auto setup = setupFor (group, linear);
        for (const auto& jump : groups[(size_t) group])
        {
            Case c;
            c.play.rate = setup.rate;
            c.play.riding = setup.riding;
            c.play.seconds = linear ? 1.0 : 0.6;
            // A ride changes the sound all along: then an instance started in the final settings rides beside.
            c.play.settledInstance = setup.riding;
            c.play.settledAfter = setup.riding ? 0.0 : (linear ? 0.45 : 0.15);
            c.play.start = startOf (jump, linear, setup);
            const auto target = kept (std::string (jump.channel) + " " + bandNames[jump.band] + " "
                                      + (jump.kind == freq ? "Freq" : jump.kind == bandwidth ? "Bandwidth" : "Gain"));
            c.play.steps = { { 0.3, { { target, jump.to } }, sidebyside::never } };
            c.name = std::string (jump.channel) + " " + bandNames[jump.band] + " " + kindNames[jump.kind] + " " + jump.from + " to " + jump.to
                     + ", SOLO " + std::to_string (jump.band + 1) + ", " + jump.mode + (linear ? ", LINEAR, " : ", NATURAL, ")
                     + juce::String (setup.rate / 1000.0, 1).toStdString() + " kHz, OS " + (setup.os4x ? "4x" : "1x")
                     + (setup.riding ? ", riding" : "");
            list.push_back (c);
        }
    }
    return list;
}

class SoloJump : public testing::TestWithParam<sidebyside::FormatAndWay>
{
};

TEST_P (SoloJump, ASoloedBandFollowsAJumpOfItsFrequencyBandwidthOrGainWithoutATick)
{
    const auto [clap, offline] = GetParam();
    std::printf ("| %s jump | tick (dBFS) / step ratio (largest step, dBFS) |\n|---|---|\n", clap ? "CLAP" : "VST3");
    auto list = cases (false);
    const auto linear = cases (true);
    list.insert (list.end(), linear.begin(), linear.end());
    // A step below the switch tables' tick limit could not tick above it: such steps pass whatever their
    // ratio (a band jumped from -20 to +20 dB under a soloed high band starts with a faint ripple).
    sidebyside::playAndCheck (list, clap, offline, offline ? "offline" : "real time", tickLimitDb, stepLimitDb);
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, SoloJump, testing::ValuesIn (sidebyside::everyFormatAndWay()),
                          [] (const testing::TestParamInfo<sidebyside::FormatAndWay>& instance) { return sidebyside::nameOf (instance); });
}
