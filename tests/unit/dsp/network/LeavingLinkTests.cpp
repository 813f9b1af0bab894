#include <gtest/gtest.h>

#include "../../../LaneDifference.h"
#include "../../PinkNoise.h"
#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Leaving Link with channel B holding A's values, the output is the Link output, the whole of it (not only its
// highs), in both phases, at every rate and oversampling choice, with any of A's filters and bands engaged; with B
// set otherwise, B's side crossfades to its own sound and A's side does not change at all. Entering Link again with
// B alike changes nothing either. Pink noise, unlike on the two sides, so that M/S has a side and every filter has lows to ring on.
namespace
{
using lanedifference::Part;
using Band = EngineSettings::Band;

constexpr int block = 64;
constexpr float defaultHz[4] = { 100.0f, 560.0f, 2200.0f, 8200.0f };
constexpr int low = 0, warmth = 1, presence = 2, air = 3;

struct Channel
{
    Band bands[4];
    int hpf = 0, lpf = 0;
};

Channel flat()
{
    Channel c;
    for (int b = 0; b < 4; ++b)
        c.bands[b].freqHz = defaultHz[b];
    return c;
}

Channel with (Channel c, int b, bool shelf, float gainDb, float hz, float bw = 5.0f)
{
    c.bands[b] = { true, shelf, gainDb, bw, hz };
    return c;
}

Channel filters (int hpf, int lpf, Channel c = flat())
{
    c.hpf = hpf;
    c.lpf = lpf;
    return c;
}

// HPF 22 Hz, LPF 18 kHz and all four bands at work.
Channel aMix()
{
    auto c = filters (3, 3);
    c = with (c, low, true, 4.0f, 47.0f);
    c = with (c, warmth, false, -6.0f, 270.0f, 3.0f);
    c = with (c, presence, false, 5.0f, 3300.0f, 6.0f);
    return with (c, air, true, 3.0f, 12000.0f);
}

void put (EngineSettings& s, int channel, const Channel& c)
{
    for (int b = 0; b < 4; ++b)
        s.bands[channel][b] = c.bands[b];
    s.hpf[channel] = c.hpf;
    s.lpf[channel] = c.lpf;
}

struct Setup
{
    bool linear;
    double rate;
    int os; // 0: 1x, 2: 4x
};

// The tables below play in both phases at 44.1, 48 and 96 kHz, one test per phase and rate, each with OS 1x and 4x.
struct PhaseAndRate
{
    bool linear;
    double rate;
};

void PrintTo (const PhaseAndRate& p, std::ostream* out) { *out << (p.linear ? "LINEAR, " : "NATURAL, ") << p.rate << " Hz"; }

std::vector<Setup> setupsAt (const PhaseAndRate& p) { return { { p.linear, p.rate, 0 }, { p.linear, p.rate, 2 } }; }

std::string nameOf (const Setup& s, int mode)
{
    return std::string (s.linear ? "LINEAR " : "NATURAL ") + std::to_string ((int) s.rate) + " Hz, OS " + (s.os == 0 ? "1x" : "4x")
           + (mode == 0 ? ", from L/R" : mode == 1 ? ", to L/R" : ", to M/S");
}

/** Pink noise at -18 dBFS RMS, another on each side; one per rate. */
const juce::AudioBuffer<float>& noiseAt (double rate)
{
    static std::map<double, juce::AudioBuffer<float>> made;
    auto& b = made[rate];
    if (b.getNumSamples() == 0)
    {
        b.setSize (2, (int) (1.0 * rate));
        for (int c = 0; c < 2; ++c)
        {
            PinkNoise pink (11 + c);
            double sum = 0.0;
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float x = pink.next();
                b.setSample (c, i, x);
                sum += (double) x * x;
            }
            b.applyGain (c, 0, b.getNumSamples(), (float) (0.125 / std::sqrt (sum / b.getNumSamples())));
        }
    }
    return b;
}

// Edits the settings before each host block, given its distance from the switch in samples (negative before it).
using Changes = std::function<void (EngineSettings&, int sinceSwitch)>;

struct Timing
{
    int switchAt, length;
};

Timing timingOf (const Setup& s)
{
    // A linear-phase kernel for the new settings is built, warmed up and crossed over within half a second.
    return { (int) (0.2 * s.rate) / block * block, (int) ((s.linear ? 0.85 : 0.6) * s.rate) };
}

/** One engine rendering offline (each kernel then lands where it was asked for) from the given settings. */
juce::AudioBuffer<float> play (const Setup& setup, EngineSettings settings, const Changes& changes)
{
    const auto t = timingOf (setup);
    settings.os = setup.os;
    settings.linearPhase = setup.linear;
    quarel::Engine engine;
    engine.setNonRealtime (true);
    engine.prepare (setup.rate, block, &settings);

    juce::AudioBuffer<float> output (2, t.length);
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, noiseAt (setup.rate), c, 0, t.length);
    for (int at = 0; at < t.length; at += block)
    {
        if (changes)
            changes (settings, at - t.switchAt);
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, at, std::min (block, t.length - at));
        engine.process (piece, 2, settings);
    }
    return output;
}

EngineSettings linkedTo (const Channel& a, const std::function<void (EngineSettings&)>& more = {})
{
    EngineSettings s;
    put (s, 0, a);
    put (s, 1, a);
    if (more)
        more (s);
    return s;
}

struct AlikeRow
{
    std::string name;
    Channel a;
    Changes changes;       // both runs, on both channels alike
    int backToLinkMs = -1; // the switched run enters Link again this long after leaving it
    std::function<void (EngineSettings&)> more = {}; // further settings from the start
    std::vector<int> modes = { 1, 2 };
};

// A's settings at work as Link is left: each filter at its extremes, each band's extremes, a mix, a ride and a jump.
std::vector<AlikeRow> alikeRows (const Setup& setup)
{
    const auto bothLow = [] (EngineSettings& s, float gainDb) { s.bands[0][low].gainDb = s.bands[1][low].gainDb = gainDb; };
    // In natural phase the switch meets the jump's bank crossfade. In linear phase a change within 20 ms of another
    // reaches the audio in one kernel with it: the jump's kernel there is sent before the switch.
    const int jumpAt = setup.linear ? -(int) (0.03 * setup.rate) / block * block : -2 * block;
    return {
        { "HPF 39 Hz", filters (4, 0), {} },
        { "HPF 12 Hz", filters (1, 0), {} },
        { "HPF 220 Hz", filters (7, 0), {} },
        { "LPF 40 kHz", filters (0, 1), {} },
        { "LPF 6 kHz", filters (0, 7), {} },
        { "LOW shelf +6 dB", with (flat(), low, true, 6.0f, 100.0f), {} },
        { "LOW shelf +20 dB at 22 Hz", with (flat(), low, true, 20.0f, 22.0f), {} },
        { "LOW shelf -20 dB at 1 kHz", with (flat(), low, true, -20.0f, 1000.0f), {} },
        { "WARMTH bell +20 dB, bandwidth 0, at 82 Hz", with (flat(), warmth, false, 20.0f, 82.0f, 0.0f), {} },
        { "PRESENCE bell -20 dB, bandwidth 10, at 10 kHz", with (flat(), presence, false, -20.0f, 10000.0f, 10.0f), {} },
        { "AIR shelf +20 dB at 27 kHz", with (flat(), air, true, 20.0f, 27000.0f), {} },
        { "a mix", aMix(), {} },
        { "a mix, LOW gain ridden on both channels", aMix(),
          [=] (EngineSettings& s, int since) { bothLow (s, 4.0f + 5.0f * (float) std::sin (0.0004 * (since + 20000))); } },
        { "a mix, LOW and HPF jumping on both channels just before", aMix(), [=] (EngineSettings& s, int since) {
             if (since == jumpAt)
             {
                 bothLow (s, -8.0f);
                 s.hpf[0] = s.hpf[1] = 5;
             }
         } },
        { "a mix, back to Link 100 ms later", aMix(), {}, 100 },
        { "a mix, SOLO on LOW", aMix(), {}, -1, [] (EngineSettings& s) { s.solo = 1; } },
        { "a mix, SOLO on PRESENCE", aMix(), {}, -1, [] (EngineSettings& s) { s.solo = 3; } },
        { "a mix, AUTO gain on", aMix(), {}, -1, [] (EngineSettings& s) { s.autoGain = true; } },
        // In M/S channel B's side is the side: LISTEN B hears another signal there.
        { "a mix, LISTEN B", aMix(), {}, -1, [] (EngineSettings& s) { s.listen = 2; }, { 1 } },
    };
}

class LeavingLink : public testing::TestWithParam<PhaseAndRate>
{
};

TEST_P (LeavingLink, WithChannelBHoldingAsValuesTheOutputGoesOnAsInLink)
{
    double worstOfAll = -200.0;
    std::string worstWhere;
    const auto rowCount = alikeRows (setupsAt (GetParam()).front()).size();
    for (size_t r = 0; r < rowCount; ++r)
    {
        double worst = -200.0;
        std::string name;
        for (const auto& setup : setupsAt (GetParam()))
        {
            const auto row = alikeRows (setup)[r];
            name = row.name;
            const auto t = timingOf (setup);
            const auto reference = play (setup, linkedTo (row.a, row.more), row.changes);
            for (const int mode : row.modes)
            {
                const int backAt = row.backToLinkMs < 0 ? t.length : (int) (row.backToLinkMs * 0.001 * setup.rate) / block * block;
                const auto output = play (setup, linkedTo (row.a, row.more), [&] (EngineSettings& s, int since) {
                    if (row.changes)
                        row.changes (s, since);
                    if (since == 0)
                        s.mode = mode;
                    if (since == backAt)
                        s.mode = 0;
                });
                const double d = lanedifference::peakDb (reference, output, t.switchAt, t.length);
                const auto where = row.name + ", " + nameOf (setup, mode);
                EXPECT_LE (d, -80.0) << where;
                worst = std::max (worst, d);
                if (d > worstOfAll)
                {
                    worstOfAll = d;
                    worstWhere = where;
                }
            }
        }
        std::printf ("%-65s worst whole difference %7.1f dBFS\n", name.c_str(), worst);
    }
    std::printf ("worst of all: %.1f dBFS, %s\n", worstOfAll, worstWhere.c_str());
}
}

namespace
{
struct DifferingRow
{
    std::string name;
    Channel a, b;
};

std::vector<DifferingRow> differingRows()
{
    const auto lowShelf = [] (float gainDb) { return with (flat(), low, true, gainDb, 100.0f); };
    auto otherMix = filters (5, 5);
    otherMix = with (otherMix, low, false, -7.0f, 150.0f, 2.0f);
    otherMix = with (otherMix, warmth, true, 8.0f, 820.0f, 8.0f);
    otherMix = with (otherMix, air, false, 9.0f, 12000.0f, 3.0f);
    return {
        { "HPF 39 Hz, B's 68 Hz", filters (4, 0), filters (5, 0) },
        { "LOW shelf +6 dB, B's +9 dB (a glide)", lowShelf (6.0f), lowShelf (9.0f) },
        { "LOW shelf +6 dB, B's -6 dB (a jump)", lowShelf (6.0f), lowShelf (-6.0f) },
        { "a mix, B's another (a jump and new filters)", aMix(), otherMix },
    };
}

void putMode (EngineSettings& s, int mode, const Channel& a, const Channel& b)
{
    s.mode = mode;
    put (s, 0, a);
    put (s, 1, b);
}

EngineSettings inMode (int mode, const Channel& a, const Channel& b)
{
    EngineSettings s;
    putMode (s, mode, a, b);
    return s;
}
}

// Channel B set otherwise as Link is left: against an engine in L/R or M/S with those values from the start, A's side
// (left, or mid) does not change at all. B's side (right, or side) crossfades in 20 ms from Link's sound to its own:
// with B's values there before the switch, to what an engine in that mode all along plays; with B's values sent
// with the switch, to what it plays when the same controls of B change in L/R or M/S, in an engine there with B
// holding A's values until then. Such a change leaves A's side alone too.
TEST_P (LeavingLink, WithChannelBSetOtherwiseOnlyBsSideChanges)
{
    for (const auto& row : differingRows())
    {
        double worstKept = -200.0, worstChanged = -200.0, worstAlong = -200.0;
        for (const auto& setup : setupsAt (GetParam()))
            for (const int mode : { 1, 2 })
            {
                const auto t = timingOf (setup);
                // Natural phase crossfades the modes over 20 ms; linear phase once the new mode's kernel plays.
                const int fadeOver = t.switchAt + (int) ((setup.linear ? 0.5 : 0.025) * setup.rate);
                const auto settled = play (setup, inMode (mode, row.a, row.b), {});
                const auto leavingWithB = play (setup, inMode (0, row.a, row.b), [&] (EngineSettings& s, int since) {
                    if (since == 0)
                        s.mode = mode;
                });
                const auto leaving = play (setup, inMode (0, row.a, row.a), [&] (EngineSettings& s, int since) {
                    if (since == 0)
                        putMode (s, mode, row.a, row.b);
                });
                const auto ordinary = play (setup, inMode (mode, row.a, row.a), [&] (EngineSettings& s, int since) {
                    if (since == 0)
                        putMode (s, mode, row.a, row.b);
                });

                const auto kept = mode == 1 ? Part::left : Part::mid, changed = mode == 1 ? Part::right : Part::side;
                const auto where = row.name + ", " + nameOf (setup, mode);
                for (const auto* output : { &leavingWithB, &leaving, &ordinary })
                {
                    const double d = lanedifference::peakDb (settled, *output, t.switchAt, t.length, kept);
                    EXPECT_LE (d, -80.0) << where << (output == &ordinary ? ", in that mode" : ", leaving Link") << ": channel A's side";
                    worstKept = std::max (worstKept, d);
                }
                const double along = lanedifference::peakDb (settled, leavingWithB, fadeOver, t.length, changed);
                EXPECT_LE (along, -80.0) << where << ": channel B's side, B set before the switch";
                worstAlong = std::max (worstAlong, along);
                const double d = lanedifference::peakDb (ordinary, leaving, fadeOver, t.length, changed);
                EXPECT_LE (d, -80.0) << where << ": channel B's side, B set with the switch";
                worstChanged = std::max (worstChanged, d);
            }
        std::printf ("%-45s A's side %7.1f dBFS; B's side once faded: B set before, against that mode all along %7.1f dBFS; "
                     "B set with the switch, against the change in that mode %7.1f dBFS\n",
                     row.name.c_str(), worstKept, worstAlong, worstChanged);
    }
}

// Entering Link from L/R with channel B set otherwise, B's side takes A's settings, and the left channel plays on as
// it did: the lane that keeps its design keeps its states through the jump of the other.
TEST_P (LeavingLink, EnteringLinkFromLRLeavesTheLeftChannelAsItPlays)
{
    for (const auto& row : differingRows())
    {
        double worst = -200.0;
        for (const auto& setup : setupsAt (GetParam()))
        {
            const auto t = timingOf (setup);
            const auto staying = play (setup, inMode (1, row.a, row.b), {});
            const auto entering = play (setup, inMode (1, row.a, row.b), [&] (EngineSettings& s, int since) {
                if (since == 0)
                    s.mode = 0;
            });
            const double d = lanedifference::peakDb (staying, entering, t.switchAt, t.length, Part::left);
            EXPECT_LE (d, -80.0) << row.name << ", " << nameOf (setup, 0);
            worst = std::max (worst, d);
        }
        std::printf ("%-45s the left channel entering Link %7.1f dBFS\n", row.name.c_str(), worst);
    }
}

INSTANTIATE_TEST_SUITE_P (PhasesAndRates, LeavingLink,
                          testing::Values (PhaseAndRate { false, 44100.0 }, PhaseAndRate { false, 48000.0 }, PhaseAndRate { false, 96000.0 },
                                           PhaseAndRate { true, 44100.0 }, PhaseAndRate { true, 48000.0 }, PhaseAndRate { true, 96000.0 }),
                          [] (const testing::TestParamInfo<PhaseAndRate>& instance) {
                              return std::string (instance.param.linear ? "LINEAR_" : "NATURAL_") + std::to_string ((int) instance.param.rate);
                          });
