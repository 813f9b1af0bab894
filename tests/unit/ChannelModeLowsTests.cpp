#include <gtest/gtest.h>

#include "PhaseRateSetups.h"
#include "PinkNoise.h"
#include "../LowsMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Every CHANNEL MODE switch the host makes, in all six directions, with channel B equal to A, apart at the top, apart
// in the lows or set otherwise, at rest or while a control moves: the output below 200 Hz moves no further than the two
// modes' own outputs differ there (6 dB more at most), and not above -80 dBFS where they do not differ; the mid, where
// both modes play the same mid, stays where it is. Both phases, 44.1 and 96 kHz, oversampling 1x and 4x, rendered
// offline through the processor with DRIVE 0 and IRON Clean, against processors that stay in the old and in the new
// mode and meet the same moves.
namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

constexpr int block = 64;
const char* const modeNames[] = { "LINK", "L/R", "M/S" };

// Sets parameters before each block, given its distance from the switch in samples (negative before it).
using Moves = std::function<void (ProcessorRig&, int sinceSwitch)>;

struct ChannelsRow
{
    std::string name;
    Values values;
    Moves moves = {};
};

/** The band's five controls on one channel ("a" or "b"), band 1 to 4. */
Values band (const char* channel, int number, float gainDb, float hz, bool shelf = false, float bw = 5.0f)
{
    const juce::String p = juce::String (channel) + juce::String (number);
    return { { p + "On", 1.0f }, { p + "Shelf", shelf ? 1.0f : 0.0f }, { p + "Gain", gainDb }, { p + "Freq", hz }, { p + "Bw", bw } };
}

Values join (std::initializer_list<Values> parts)
{
    Values all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

/** The same settings on channel A and channel B. */
Values onBoth (const Values& a)
{
    Values both = a;
    for (auto [id, value] : a)
        both.push_back ({ id.startsWith ("a") ? "b" + id.substring (1) : id.replace ("A", "B"), value });
    return both;
}

std::vector<ChannelsRow> channelRows()
{
    // A low boost and a high-pass on both channels: what a cleared filter warms up from.
    const Values lows = join ({ band ("a", 1, 12.0f, 100.0f), { { "hpfA", 4.0f } } });
    const Values apartAtTheTop = join ({ onBoth (lows), band ("b", 3, 2.0f, 1480.0f) });
    const Values apartInTheLows = join ({ onBoth (lows), band ("b", 1, 4.0f, 150.0f), { { "hpfB", 5.0f } } });
    return {
        { "B equal to A", onBoth (lows) },
        { "B apart at the top (PRESENCE +2 dB)", apartAtTheTop },
        { "B apart in the lows (LOW +4 dB at 150 Hz, HPF 68 Hz)", apartInTheLows },
        { "B apart in the lows, SOLO on LOW", join ({ apartInTheLows, { { "solo", 1.0f } } }) },
        { "B apart in the lows, LISTEN A", join ({ apartInTheLows, { { "listen", 1.0f } } }) },
        { "B apart in the lows, LISTEN B", join ({ apartInTheLows, { { "listen", 2.0f } } }) },
        { "A's lows flat, B's bells +12 dB", join ({ band ("b", 1, 12.0f, 100.0f), band ("b", 2, 12.0f, 560.0f), band ("b", 3, 12.0f, 2200.0f),
                                                     band ("b", 4, 12.0f, 8200.0f) }) },
        { "filters and shelves at their extremes",
          join ({ band ("a", 1, 20.0f, 22.0f, true), band ("a", 2, 20.0f, 82.0f, false, 0.0f), { { "hpfA", 7.0f }, { "lpfA", 7.0f } },
                  band ("b", 1, -20.0f, 1000.0f, true), { { "hpfB", 1.0f }, { "lpfB", 1.0f } } }) },
        { "B apart at the top, both LOW gains ridden", apartAtTheTop,
          [] (ProcessorRig& r, int since) {
              const float gain = 6.0f + 6.0f * (float) std::sin (0.0005 * (since + 30000));
              r.set ("a1Gain", gain);
              r.set ("b1Gain", gain);
          } },
        { "B apart at the top, A's LOW from +12 to -12 dB and HPF to 120 Hz with the switch", apartAtTheTop,
          [] (ProcessorRig& r, int since) {
              if (since == 0)
              {
                  r.set ("a1Gain", -12.0f);
                  r.set ("hpfA", 6.0f);
              }
          } },
    };
}

// Natural phase, where the EQ's filters carry their states across a switch, plays every row at 44.1 and 96 kHz with
// OS 1x and 4x; linear phase, which crossfades two kernels, plays each row in one of them, the rows taking them in turn.
// One test per rate.
std::vector<PhaseRateSetup> setupsFor (size_t row, double rate)
{
    const PhaseRateSetup natural[] = { { false, 44100.0, 0 }, { false, 44100.0, 2 }, { false, 96000.0, 0 }, { false, 96000.0, 2 } };
    auto linear = natural[row % 4];
    linear.linear = true;
    std::vector<PhaseRateSetup> list;
    for (const auto& setup : { natural[0], natural[1], natural[2], natural[3], linear })
        if (setup.rate == rate)
            list.push_back (setup);
    return list;
}

int switchAtOf (const PhaseRateSetup& s) { return (int) (0.2 * s.rate) / block * block; }

// Natural phase crossfades a switch over 20 ms; linear phase builds, warms up and crosses over to a new kernel
// within half a second.
int settledAfterOf (const PhaseRateSetup& s) { return (int) ((s.linear ? 0.5 : 0.08) * s.rate); }

/** Pink noise at -18 dBFS RMS with a common part and another on each side: the lows have a mid and a side. */
juce::AudioBuffer<float> noiseFor (const PhaseRateSetup& s)
{
    const int length = switchAtOf (s) + settledAfterOf (s) + (int) (0.25 * s.rate);
    juce::AudioBuffer<float> b (2, length);
    PinkNoise common (3), own[2] { PinkNoise (5), PinkNoise (6) };
    for (int i = 0; i < length; ++i)
    {
        const float c = common.next();
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, 0.7f * c + 0.5f * own[ch].next());
    }
    for (int ch = 0; ch < 2; ++ch)
        b.applyGain (ch, 0, length, 0.125f / b.getRMSLevel (ch, 0, length));
    return b;
}

juce::AudioBuffer<float> play (const PhaseRateSetup& s, const ChannelsRow& row, int mode, int switchTo, const juce::AudioBuffer<float>& input)
{
    auto rig = rigFor (s, [&] (ProcessorRig& r) {
        r.set ("mode", (float) mode);
        for (const auto& [id, value] : row.values)
            r.set (id, value);
    }, block);
    rig->processor.setNonRealtime (true);
    const int switchAt = switchAtOf (s);
    return rig->run (input, block, [&] (int at) {
        if (row.moves)
            row.moves (*rig, at - switchAt);
        if (at == switchAt && switchTo != mode)
            rig->set ("mode", (float) switchTo);
    });
}

juce::AudioBuffer<float> midOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> mid (1, b.getNumSamples());
    for (int i = 0; i < b.getNumSamples(); ++i)
        mid.setSample (0, i, 0.5f * (b.getSample (0, i) + b.getSample (1, i)));
    return mid;
}
}

class ChannelModeLows : public testing::TestWithParam<double>
{
};

TEST_P (ChannelModeLows, EverySwitchMovesTheLowsNoFurtherThanTheModesDiffer)
{
    const auto rows = channelRows();
    for (size_t index = 0; index < rows.size(); ++index)
    {
        const auto& row = rows[index];
        std::printf ("%s\n", row.name.c_str());
        std::map<std::pair<int, int>, lowsmeasure::Result> worst; // per switch, the setup in which it moved most beyond the modes
        double worstMid = -200.0;
        for (const auto& setup : setupsFor (index, GetParam()))
        {
            const auto input = noiseFor (setup);
            const juce::AudioBuffer<float> staying[3] = { play (setup, row, 0, 0, input), play (setup, row, 1, 1, input),
                                                          play (setup, row, 2, 2, input) };
            const int switchAt = switchAtOf (setup), settledAfter = settledAfterOf (setup), end = input.getNumSamples();
            for (int from = 0; from < 3; ++from)
                for (int to = 0; to < 3; ++to)
                {
                    if (from == to)
                        continue;
                    const auto switched = play (setup, row, from, to, input);
                    const auto r = lowsmeasure::measure (staying[from], staying[to], switched, switchAt, settledAfter, end, setup.rate);
                    const auto where = row.name + ", " + modeNames[from] + " to " + modeNames[to] + ", " + nameOf (setup);
                    EXPECT_LE (r.movedDb, lowsmeasure::allowedDb (r)) << where << ": the lows moved; the modes differ by " << r.differDb;
                    EXPECT_LE (r.settleDb, lowsmeasure::allowedDb (r)) << where << ": the lows after the switch";
                    const auto known = worst.find ({ from, to });
                    if (known == worst.end() || r.movedDb - lowsmeasure::allowedDb (r) > known->second.movedDb - lowsmeasure::allowedDb (known->second))
                        worst[{ from, to }] = r;

                    // Where both modes play the same mid, the switch leaves it alone.
                    const auto mid = lowsmeasure::measure (midOf (staying[from]), midOf (staying[to]), midOf (switched), switchAt, settledAfter, end,
                                                           setup.rate);
                    if (mid.differDb <= -100.0)
                    {
                        EXPECT_LE (mid.movedDb, -80.0) << where << ": the mid moved";
                        worstMid = std::max (worstMid, mid.movedDb);
                    }
                }
        }
        for (const auto& [fromTo, w] : worst)
            std::printf ("  %-4s to %-4s lows moved %7.1f dBFS, the modes differ there by %7.1f dBFS, after the switch %7.1f dBFS\n",
                         modeNames[fromTo.first], modeNames[fromTo.second], w.movedDb, w.differDb, w.settleDb);
        if (worstMid > -200.0)
            std::printf ("  where both modes play the same mid, it moved by %.1f dBFS at most\n", worstMid);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, ChannelModeLows, testing::Values (44100.0, 96000.0),
                          [] (const testing::TestParamInfo<double>& instance) { return std::to_string ((int) instance.param); });
