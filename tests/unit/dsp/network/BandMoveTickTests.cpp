#include <gtest/gtest.h>

#include "../../../TickMeasure.h"
#include "dsp/Engine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Every move of a band or a filter, alone or several in quick succession, must pass without a tick
// of its own: two engines play the same signal, one of them moves, and the difference of their
// outputs above 5 kHz stays at or below -50 dBFS, the sharpest step at most 1.1 times the sharpest
// before the move.
namespace
{
using Edit = std::function<void (EngineSettings&)>;

struct Move
{
    std::string name;
    Edit start;               // the settings both engines play from the start
    std::vector<Edit> steps;  // applied one after the other to one engine
    int spacing = 0;          // host samples between steps
    bool ownSound = false;    // the final settings sound sharper (SOLO off): steps may be as sharp as theirs
};

constexpr int air = 3, presence = 2, warmth = 1, low = 0;
constexpr float defaultHz[4] = { 100.0f, 560.0f, 2200.0f, 8200.0f };

// A band edit applies to both channels: in Link only channel A plays, in M/S A the mid and B the side.
Edit band (int b, std::function<void (EngineSettings::Band&)> edit)
{
    return [b, edit] (EngineSettings& s) {
        edit (s.bands[0][b]);
        edit (s.bands[1][b]);
    };
}

Edit shaped (int b, bool shelf, float gainDb, float hz = 0.0f)
{
    return band (b, [=] (EngineSettings::Band& x) {
        x.shelf = shelf;
        x.gainDb = gainDb;
        x.freqHz = hz > 0.0f ? hz : defaultHz[b];
    });
}

Edit gain (int b, float gainDb) { return band (b, [=] (EngineSettings::Band& x) { x.gainDb = gainDb; }); }
Edit switchedOff (int b) { return band (b, [] (EngineSettings::Band& x) { x.on = false; }); }
Edit hpf (int choice) { return [=] (EngineSettings& s) { s.hpf[0] = s.hpf[1] = choice; }; }
Edit lpf (int choice) { return [=] (EngineSettings& s) { s.lpf[0] = s.lpf[1] = choice; }; }

const char* bandName (int b) { return b == air ? "AIR" : b == presence ? "PRESENCE" : b == warmth ? "WARMTH" : "LOW"; }

std::vector<Move> moves()
{
    std::vector<Move> list;
    for (int b = 0; b < 4; ++b)
        for (const bool shelf : { false, true })
        {
            const std::string name = std::string (bandName (b)) + (shelf ? " shelf" : " bell");
            list.push_back ({ name + " +6 to 0", shaped (b, shelf, 6.0f), { gain (b, 0.0f) }, 0 });
            list.push_back ({ name + " IN off at +6", shaped (b, shelf, 6.0f), { switchedOff (b) }, 0 });
        }
    list.push_back ({ "AIR shelf 0 to +6", shaped (air, true, 0.0f), { gain (air, 6.0f) }, 0 });
    list.push_back ({ "AIR shelf -6 to 0", shaped (air, true, -6.0f), { gain (air, 0.0f) }, 0 });
    list.push_back ({ "AIR shelf +6 to +3", shaped (air, true, 6.0f), { gain (air, 3.0f) }, 0 });
    list.push_back ({ "AIR shelf 16 kHz +6 to 0", shaped (air, true, 6.0f, 16000.0f), { gain (air, 0.0f) }, 0 });
    list.push_back ({ "AIR shelf 8.2 to 12 kHz", shaped (air, true, 6.0f), { band (air, [] (auto& x) { x.freqHz = 12000.0f; }) }, 0 });
    list.push_back ({ "LOW shelf 42 to 36 Hz at +10, into the deep type", shaped (low, true, 10.0f, 42.0f), { band (low, [] (auto& x) { x.freqHz = 36.0f; }) }, 0 });
    list.push_back ({ "AIR bell to shelf at +6", shaped (air, false, 6.0f), { band (air, [] (auto& x) { x.shelf = true; }) }, 0 });
    list.push_back ({ "PRESENCE shelf bw 5 to 7", shaped (presence, true, 6.0f), { band (presence, [] (auto& x) { x.bw = 7.0f; }) }, 0 });
    const auto everyBand = [] (float gainDb) {
        return [gainDb] (EngineSettings& s) {
            for (int b = 0; b < 4; ++b)
                shaped (b, b == presence || b == air, gainDb) (s);
        };
    };
    list.push_back ({ "four bands, the upper two shelves, +6 to 0 together", everyBand (6.0f), { everyBand (0.0f) }, 0 });
    list.push_back ({ "AIR shelf dragged +6 to 0", shaped (air, true, 6.0f), { gain (air, 4.0f), gain (air, 2.0f), gain (air, 0.0f) }, 128 });
    list.push_back ({ "PRESENCE shelf dragged +6 to -2", shaped (presence, true, 6.0f), { gain (presence, 4.0f), gain (presence, 2.0f), gain (presence, 0.0f), gain (presence, -2.0f) }, 64 });
    list.push_back ({ "AIR shelf dragged 0 to +6, 512 apart", shaped (air, true, 0.0f), { gain (air, 2.0f), gain (air, 4.0f), gain (air, 6.0f) }, 512 });
    list.push_back ({ "HPF Off, 22, 120 Hz", {}, { hpf (3), hpf (6) }, 256 });
    list.push_back ({ "HPF Off, 22, 68, 120 Hz", {}, { hpf (3), hpf (5), hpf (6) }, 64 });
    list.push_back ({ "HPF 39, 68 Hz, 512 apart", hpf (4), { hpf (5), hpf (4) }, 512 });
    list.push_back ({ "LPF Off, 27, 12 kHz", {}, { lpf (2), lpf (4) }, 256 });
    list.push_back ({ "LPF Off, 18, 12, 9 kHz", {}, { lpf (3), lpf (4), lpf (5) }, 128 });
    return list;
}

struct Rig
{
    double rate;
    int os;   // 0: 1x, 1: 2x, 2: 4x
    int mode; // 0: Link, 2: M/S
};

EngineSettings startSettings (const Move& move, const Rig& setup)
{
    EngineSettings s;
    s.mode = setup.mode;
    s.os = setup.os;
    if (move.start)
        move.start (s);
    return s;
}

// Runs one engine over the signal in 64-sample host blocks; steps land on block boundaries from changeAt.
juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input, const Move& move, const Rig& setup, int changeAt, bool moving)
{
    constexpr int block = 64;
    auto settings = startSettings (move, setup);
    quarel::Engine engine;
    engine.prepare (setup.rate, block, &settings);

    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        if (moving)
            for (size_t k = 0; k < move.steps.size(); ++k)
                if (start == changeAt + (int) k * move.spacing)
                    move.steps[k] (settings);
        juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, start, juce::jmin (block, output.getNumSamples() - start));
        engine.process (piece, 2, settings);
    }
    return output;
}

tickmeasure::Result measureMove (const Move& move, const Rig& setup)
{
    const int changeAt = (int) (0.2 * setup.rate) / 64 * 64;
    const int lastChange = changeAt + (int) (move.steps.size() - 1) * move.spacing;
    const auto input = tickmeasure::testSignal (setup.rate, lastChange + (int) (0.06 * setup.rate));
    const auto reference = play (input, move, setup, changeAt, false);
    const auto moved = play (input, move, setup, changeAt, true);
    return tickmeasure::measure (reference, moved, changeAt, lastChange, setup.rate);
}

// Plays one 64-sample host block of the input through the engine into the same place of output.
void playBlock (quarel::Engine& engine, const EngineSettings& settings, const juce::AudioBuffer<float>& input,
                juce::AudioBuffer<float>& output, int at)
{
    constexpr int block = 64;
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, at, input, c, at, block);
    juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, at, block);
    engine.process (piece, 2, settings);
}

/** At one rate, oversampling choice and mode: the test signal, and an engine left alone in each set of
    settings that settled moves start or end in, rendered as far as a move has needed it. Many moves start or
    end in the same settings, whose output is the same for all of them; each engine goes once the last move
    that reads it is done, as an engine costs a thread and its memory while it lives. */
class SteadyEngines
{
public:
    explicit SteadyEngines (const Rig& where)
        : setup (where), input (tickmeasure::testSignal (where.rate, changeAt() + (int) (4.0 * where.rate)))
    {
    }

    int changeAt() const { return (int) (0.2 * setup.rate) / block * block; }
    const juce::AudioBuffer<float>& signal() const { return input; }

    /** A move to come reads the output of these settings. */
    void expect (const EngineSettings& settings) { ++steadyFor (settings).readers; }

    const juce::AudioBuffer<float>& playedUpTo (const EngineSettings& settings, int end)
    {
        auto& steady = steadyFor (settings);
        if (steady.engine == nullptr)
        {
            steady.engine = std::make_unique<quarel::Engine>();
            steady.engine->prepare (setup.rate, block, &steady.settings);
            steady.output.setSize (2, input.getNumSamples());
        }
        for (; steady.rendered < end; steady.rendered += block)
            playBlock (*steady.engine, steady.settings, input, steady.output, steady.rendered);
        return steady.output;
    }

    /** A move that expected these settings is done with them. */
    void done (const EngineSettings& settings)
    {
        auto& steady = steadyFor (settings);
        if (--steady.readers == 0)
            engines.erase (std::find_if (engines.begin(), engines.end(), [&] (const auto& e) { return e.get() == &steady; }));
    }

private:
    static constexpr int block = 64;

    struct Steady
    {
        EngineSettings settings;
        int readers = 0;
        std::unique_ptr<quarel::Engine> engine;
        juce::AudioBuffer<float> output;
        int rendered = 0;
    };

    Steady& steadyFor (const EngineSettings& settings)
    {
        // Equal bytes are equal settings; settings that differ only in padding cost one more engine.
        for (auto& steady : engines)
            if (std::memcmp (&steady->settings, &settings, sizeof settings) == 0)
                return *steady;
        engines.push_back (std::make_unique<Steady>());
        engines.back()->settings = settings;
        return *engines.back();
    }

    const Rig setup;
    const juce::AudioBuffer<float> input;
    std::vector<std::unique_ptr<Steady>> engines;
};

std::string describe (const Move& move, const Rig& setup)
{
    return move.name + " at " + std::to_string ((int) setup.rate) + " Hz, OS " + std::to_string (1 << setup.os) + "x"
           + (setup.mode == 0 ? ", Link" : ", M/S");
}

void expectNoTick (const tickmeasure::Result& r, const std::string& where)
{
    EXPECT_LE (r.tickDb, -50.0) << where;
    EXPECT_LE (r.stepRatio, 1.1) << where;
}

TEST (BandMoveTick, EveryMoveOfABandOrFilterPassesWithoutATick)
{
    std::vector<Rig> setups;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int os : { 0, 2 })
            for (const int mode : { 0, 2 })
                setups.push_back ({ rate, os, mode });

    for (const auto& move : moves())
    {
        tickmeasure::Result worst { -200.0, 0.0 };
        for (const auto& setup : setups)
        {
            const auto r = measureMove (move, setup);
            expectNoTick (r, describe (move, setup));
            worst.tickDb = std::max (worst.tickDb, r.tickDb);
            worst.stepRatio = std::max (worst.stepRatio, r.stepRatio);
        }
        std::printf ("%-50s worst tick %7.1f dBFS, step ratio %5.2f\n", move.name.c_str(), worst.tickDb, worst.stepRatio);
    }
}

// In linear phase a move reaches the audio through a new kernel, built on the builder thread, warmed
// up and crossed over; a switch of IRON or SOLO crossfades, and PHASE plays a kernel only half its
// length later. So the moved engine renders offline, waiting for each kernel, until it agrees with an
// engine started in the final settings; the tick is measured over all of that.
struct SettledMove
{
    const Move& move;
    bool linear;
    EngineSettings start, final;
};

SettledMove settledMove (const Move& move, const Rig& setup, bool linear)
{
    auto start = startSettings (move, setup);
    start.linearPhase = linear;
    auto final = start;
    for (const auto& step : move.steps)
        step (final);
    return { move, linear, start, final };
}

tickmeasure::Result measureSettledMove (const SettledMove& row, const Rig& setup, SteadyEngines& steady)
{
    constexpr int block = 64;
    const auto& move = row.move;
    quarel::Engine moving;
    // Offline, the audio waits for each kernel: where it lands does not depend on the machine's speed.
    moving.setNonRealtime (true);
    moving.prepare (setup.rate, block, &row.start);

    const int changeAt = steady.changeAt();
    const int lastChange = changeAt + (int) (move.steps.size() - 1) * move.spacing;
    const int agreed = (int) (tickmeasure::windowSeconds * setup.rate);
    const auto& input = steady.signal();
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    auto settings = row.start;
    int agreeing = 0, end = input.getNumSamples();
    for (int at = 0; at + block <= input.getNumSamples() && agreeing < agreed; at += block)
    {
        for (size_t k = 0; k < move.steps.size(); ++k)
            if (at == changeAt + (int) k * move.spacing)
                move.steps[k] (settings);
        playBlock (moving, settings, input, output, at);
        if (at < lastChange)
            continue;
        agreeing = tickmeasure::agreeingRun (output, steady.playedUpTo (row.final, at + block), at, at + block, agreeing);
        end = at + block;
    }
    EXPECT_GE (agreeing, agreed) << move.name << ": never became the output of the final settings";
    return tickmeasure::measure (steady.playedUpTo (row.start, end), output, changeAt, std::max (lastChange, end - agreed), setup.rate,
                                 move.ownSound ? &steady.playedUpTo (row.final, end) : nullptr);
}

std::vector<tickmeasure::Result> measureSettledMoves (const std::vector<SettledMove>& rows, const Rig& setup)
{
    SteadyEngines steady (setup);
    for (const auto& row : rows)
        for (const auto* settings : { &row.start, &row.final })
            steady.expect (*settings);

    std::vector<tickmeasure::Result> results;
    for (const auto& row : rows)
    {
        results.push_back (measureSettledMove (row, setup, steady));
        for (const auto* settings : { &row.start, &row.final })
            steady.done (*settings);
    }
    return results;
}

TEST (BandMoveTick, LinearPhaseCrossesOverToTheNewKernelWithoutATick)
{
    const char* const names[] = { "AIR shelf +6 to 0", "AIR shelf IN off at +6", "PRESENCE shelf +6 to 0", "AIR shelf dragged +6 to 0",
                                  "HPF Off, 22, 120 Hz", "LPF Off, 18, 12, 9 kHz" };
    const Rig setups[] = { { 44100.0, 0, 0 }, { 48000.0, 2, 2 }, { 96000.0, 0, 2 }, { 96000.0, 2, 0 } };
    const auto list = moves();
    for (const auto& setup : setups)
    {
        std::vector<SettledMove> rows;
        for (const auto& move : list)
            if (std::find (std::begin (names), std::end (names), move.name) != std::end (names))
                rows.push_back (settledMove (move, setup, true));
        const auto results = measureSettledMoves (rows, setup);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = results[i];
            const auto where = describe (rows[i].move, setup);
            expectNoTick (r, where);
            std::printf ("LINEAR %-50s tick %7.1f dBFS, step ratio %5.2f\n", where.c_str(), r.tickDb, r.stepRatio);
        }
    }
}

// PHASE, IRON and SOLO: the switches a user throws while the music plays. Each row starts in the
// setup's phase; a PHASE step turns it over.
Edit phaseTurned() { return [] (EngineSettings& s) { s.linearPhase = ! s.linearPhase; }; }
Edit iron (int mode) { return [=] (EngineSettings& s) { s.iron = mode; }; }
Edit drive (float amount) { return [=] (EngineSettings& s) { s.drive = amount; }; }
Edit solo (int choice) { return [=] (EngineSettings& s) { s.solo = choice; }; }

Edit together (std::vector<Edit> edits)
{
    return [edits] (EngineSettings& s) {
        for (const auto& e : edits)
            e (s);
    };
}

// The bands at their own frequencies, LOW and AIR as shelves, so that SOLO auditions band-passes,
// a low-pass and a high-pass.
Edit soloBands()
{
    return together ({ shaped (low, true, 3.0f), shaped (warmth, false, 0.0f), shaped (presence, false, -3.0f), shaped (air, true, 3.0f) });
}

std::vector<Move> switches (double rate)
{
    // Host samples in whole 64-sample sub-blocks.
    const auto ms = [rate] (double milliseconds) { return (int) (milliseconds * 0.001 * rate) / 64 * 64; };
    const Edit coloured = together ({ drive (6.0f), iron (2), shaped (air, true, 6.0f) });
    return {
        { "PHASE turned over", {}, { phaseTurned() }, 0 },
        { "PHASE turned over at DRIVE 6, IRON Hot, AIR +6", coloured, { phaseTurned() }, 0 },
        { "PHASE turned over and back 60 ms later", {}, { phaseTurned(), phaseTurned() }, ms (60.0) },
        { "PHASE turned over with SOLO on LOW", together ({ soloBands(), solo (1) }), { phaseTurned() }, 0 },
        { "IRON Clean to Iron", {}, { iron (1) }, 0 },
        { "IRON Iron to Hot", iron (1), { iron (2) }, 0 },
        { "IRON Hot to Clean", iron (2), { iron (0) }, 0 },
        { "IRON Iron to Hot at DRIVE 8", together ({ drive (8.0f), iron (1) }), { iron (2) }, 0 },
        { "IRON Clean, Hot, Iron, Clean 40 ms apart at DRIVE 3", drive (3.0f), { iron (2), iron (1), iron (0) }, ms (40.0) },
        { "SOLO Off to AIR", soloBands(), { solo (4) }, 0, true },
        { "SOLO LOW to Off", together ({ soloBands(), solo (1) }), { solo (0) }, 0, true },
        { "SOLO AIR to LOW", together ({ soloBands(), solo (4) }), { solo (1) }, 0, true },
        { "SOLO LOW to AIR", together ({ soloBands(), solo (1) }), { solo (4) }, 0, true },
        { "SOLO WARMTH to PRESENCE", together ({ soloBands(), solo (2) }), { solo (3) }, 0, true },
        { "SOLO LOW, AIR, Off, PRESENCE, WARMTH, AIR 30 ms apart", soloBands(),
          { solo (1), solo (4), solo (0), solo (3), solo (2), solo (4) }, ms (30.0), true },
        { "SOLO AIR, LOW, Off, WARMTH 100 ms apart", soloBands(), { solo (4), solo (1), solo (0), solo (2) }, ms (100.0), true },
    };
}

TEST (BandMoveTick, PhaseIronAndSoloSwitchWithoutATick)
{
    // Every switch in both phases, at every rate and oversampling choice; Link and M/S take turns,
    // so that each rate and each choice meets both.
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    std::map<std::tuple<bool, int, std::string>, tickmeasure::Result> worst; // over the oversampling choices
    for (int r = 0; r < 3; ++r)
    {
        const auto list = switches (rates[r]);
        for (const int os : { 0, 1, 2 })
        {
            const Rig setup { rates[r], os, (os + r) % 2 == 0 ? 0 : 2 };
            std::vector<SettledMove> rows;
            for (const bool linear : { false, true })
                for (const auto& move : list)
                    rows.push_back (settledMove (move, setup, linear));
            const auto results = measureSettledMoves (rows, setup);
            for (size_t i = 0; i < rows.size(); ++i)
            {
                const auto& result = results[i];
                const auto& row = rows[i];
                expectNoTick (result, (row.linear ? "LINEAR " : "NATURAL ") + describe (row.move, setup));
                auto& w = worst[{ row.linear, r, row.move.name }];
                w.tickDb = std::max (w.tickDb, result.tickDb);
                w.stepRatio = std::max (w.stepRatio, result.stepRatio);
            }
        }
    }
    for (const bool linear : { false, true })
        for (int r = 0; r < 3; ++r)
            for (const auto& move : switches (rates[r]))
            {
                const auto& w = worst[{ linear, r, move.name }];
                std::printf ("%s %6d Hz %-55s worst tick %7.1f dBFS, step ratio %5.2f\n", linear ? "LINEAR " : "NATURAL", (int) rates[r],
                             move.name.c_str(), w.tickDb, w.stepRatio);
            }
}
}
