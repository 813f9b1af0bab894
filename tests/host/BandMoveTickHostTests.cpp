/*
 * Plays the same test signal through two or three players of the built plug-ins, block by block,
 * changes settings on one of them at chosen blocks, and checks with tickmeasure that the change
 * adds no audible tick. Row describes band, filter and switch moves. SwitchRow describes PHASE,
 * IRON and SOLO switches, which also run a third player started in the final settings. For each
 * row the start settings go in before start(), and the steps are applied with set() between play()
 * calls. The outputs then go to tickmeasure::measure, and its tick level and step ratio must stay
 * within -50 dBFS and 1.1.
 */
#include "../TickMeasure.h"
#include "HostPlayers.h"


#include <cstdio>
#include <string>
#include <vector>

// The ticks of band and filter moves and of the switches measured from outside, as a user hears
// them: two instances of the built VST3 or CLAP play the same signal in natural phase (drive 0,
// Clean) unless the row says otherwise, one of them is automated.
namespace
{
using namespace hostplayers;

// A parameter in the form the players' set() takes it: its name and its value as text. Lists of
// these are applied in list order.
struct Setting
{
    const char* name;
    const char* text;
};

// One measured case: a label for the printed table and for failure messages, the settings both
// players start in, and the changes made on the moving player.
struct Row
{
    const char* change;
    std::vector<Setting> start;
    // Each inner list is applied in full at the start of one block, the first one at changeAt.
    std::vector<std::vector<Setting>> steps; // one block apart
    // The sample rate both players start at; it also decides where the first change falls and how
    // long the run is.
    double rate = 48000.0;
};

// Puts a +6 dB low, presence and air boost, with presence at 3.3 kHz, ahead of the row's own
// settings, so each switch acts on an audible EQ and the row's entries are applied after these.
std::vector<Setting> withEq (std::vector<Setting> settings)
{
    settings.insert (settings.begin(), { { "A Low Gain", "6" }, { "A Presence Gain", "6" }, { "A Presence Freq", "3.3 kHz" }, { "A Air Gain", "6" } });
    return settings;
}

// Built once, on the first call, as a function-local static and returned by reference; rows that
// give no rate use the 48 kHz default.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        { "AIR (shelf, 8.2 kHz) gain +6 to 0", { { "A Air Gain", "6" } }, { { { "A Air Gain", "0" } } } },
        { "AIR gain 0 to +6", {}, { { { "A Air Gain", "6" } } } },
        { "AIR gain -6 to 0", { { "A Air Gain", "-6" } }, { { { "A Air Gain", "0" } } } },
        { "AIR gain +6 to +3", { { "A Air Gain", "6" } }, { { { "A Air Gain", "3" } } } },
        { "AIR IN on to off at +6", { { "A Air Gain", "6" } }, { { { "A Air In", "Off" } } } },
        { "AIR at 16 kHz, gain +6 to 0", { { "A Air Gain", "6" }, { "A Air Freq", "16 kHz" } }, { { { "A Air Gain", "0" } } } },
        { "AIR as a bell, gain +6 to 0", { { "A Air Gain", "6" }, { "A Air Shelf", "Off" } }, { { { "A Air Gain", "0" } } } },
        { "PRESENCE as a shelf, gain +6 to 0", { { "A Presence Gain", "6" }, { "A Presence Shelf", "On" } }, { { { "A Presence Gain", "0" } } } },
        { "AIR gain +6 to 0 at 96 kHz", { { "A Air Gain", "6" } }, { { { "A Air Gain", "0" } } }, 96000.0 },
        { "PRESENCE bell +6 to 0", { { "A Presence Gain", "6" } }, { { { "A Presence Gain", "0" } } } },
        { "WARMTH shelf +6 to 0", { { "A Warmth Gain", "6" }, { "A Warmth Shelf", "On" } }, { { { "A Warmth Gain", "0" } } } },
        { "LOW shelf +6 to 0", { { "A Low Gain", "6" } }, { { { "A Low Gain", "0" } } } },
        { "AIR frequency 8.2 to 12 kHz at +6", { { "A Air Gain", "6" } }, { { { "A Air Freq", "12 kHz" } } } },
        { "AIR gain +6 to 0 in three steps, M/S", { { "Channel Mode", "M/S" }, { "A Air Gain", "6" } },
          { { { "A Air Gain", "4" } }, { { "A Air Gain", "2" } }, { { "A Air Gain", "0" } } } },
        { "HPF Off to 22 Hz", {}, { { { "A HPF", "22 Hz" } } } },
        { "HPF Off to 22 Hz, 256 samples later 120 Hz", {}, { { { "A HPF", "22 Hz" } }, { { "A HPF", "120 Hz" } } } },
        { "LPF Off to 27 kHz, 256 samples later 12 kHz", {}, { { { "A LPF", "27 kHz" } }, { { "A LPF", "12 kHz" } } } },
        { "LPF Off to 12 kHz, 256 samples later 6 kHz", {}, { { { "A LPF", "12 kHz" } }, { { "A LPF", "6 kHz" } } } },
        // The switches, with an EQ that each of them is heard on.
        { "DELTA on and off, 96 kHz", withEq ({}), { { { "Delta", "On" } }, { { "Delta", "Off" } } }, 96000.0 },
        { "DELTA on and off, LINEAR, OS 4x, 96 kHz", withEq ({ { "Phase", "Linear" }, { "Oversampling", "4x" } }),
          { { { "Delta", "On" } }, { { "Delta", "Off" } } }, 96000.0 },
        { "OS 1x to 4x", withEq ({}), { { { "Oversampling", "4x" } } } },
        { "OS 1x, 2x, 4x at DRIVE 3, Iron, M/S, 96 kHz", withEq ({ { "Drive", "3" }, { "Iron", "Iron" }, { "Channel Mode", "M/S" } }),
          { { { "Oversampling", "2x" } }, { { "Oversampling", "4x" } } }, 96000.0 },
        { "Listen A, B, Off, M/S, 44.1 kHz", withEq ({ { "Channel Mode", "M/S" } }),
          { { { "Listen", "A" } }, { { "Listen", "B" } }, { { "Listen", "Off" } } }, 44100.0 },
    };
    return table;
}

// Returns a started player, or null when makePlayer gives none. Drive 0, Clean and Natural phase
// go in first so that the row's start list, applied next, can override them, and every setting is
// made before start().
std::unique_ptr<Player> startedPlayer (const Row& row, bool clap)
{
    auto player = makePlayer (clap);
    if (player == nullptr)
        return nullptr;
    for (const auto& s : std::vector<Setting> { { "Drive", "0" }, { "Iron", "Clean" }, { "Phase", "Natural" } })
        player->set (s.name, s.text);
    for (const auto& s : row.start)
        player->set (s.name, s.text);
    player->start (row.rate);
    return player;
}

tickmeasure::Result measureRow (const Row& row, bool clap)
{
    // Both players get identical start settings and only moving is changed, so still is the
    // reference that the tick is measured against.
    auto moving = startedPlayer (row, clap), still = startedPlayer (row, clap);
    if (moving == nullptr || still == nullptr)
    {
        ADD_FAILURE() << "the plug-in did not load";
        // An empty Result comes back after the failure is recorded, so the table still prints a
        // line for the row.
        return {};
    }

    // Puts the first change on a block boundary just under one second in: at 48 kHz with
    // 256-sample blocks, 48000 / 256 gives 187 whole blocks, so changeAt = 47872.
    const int changeAt = (int) row.rate / blockSize * blockSize; // about one second in
    // The start of the block that gets the last step; for the three-step M/S row at 48 kHz this is
    // 47872 + 2 * 256 = 48384.
    const int lastChange = changeAt + (int) (row.steps.size() - 1) * blockSize;
    // Runs about 60 ms past the last change, rounded down to whole blocks, plus one block: one
    // step at 48 kHz gives (47872 + 2880) / 256 = 198 blocks, plus one, so 50944 samples.
    const int length = (lastChange + (int) (0.06 * row.rate)) / blockSize * blockSize + blockSize;
    // output and reference start as the same signal, and each player overwrites its own copy in
    // place.
    auto output = tickmeasure::testSignal (row.rate, length);
    auto reference = output;
    for (int start = 0; start < length; start += blockSize)
    {
        // The index of the step list due at this block. It is negative before changeAt, which the
        // next test excludes, and past the last step the size test stops it.
        const int step = (start - changeAt) / blockSize;
        if (start >= changeAt && step < (int) row.steps.size())
            for (const auto& s : row.steps[(size_t) step])
                moving->set (s.name, s.text);
        moving->play (output.getWritePointer (0, start), output.getWritePointer (1, start), blockSize);
        still->play (reference.getWritePointer (0, start), reference.getWritePointer (1, start), blockSize);
    }
    // Compares the changed output against the untouched reference over the span from the first
    // change to the last.
    return tickmeasure::measure (reference, output, changeAt, lastChange, row.rate);
}

TEST (BandMoveTickHost, BandAndFilterMovesAndSwitchesThroughTheBuiltPluginsDoNotTick)
{
    // Prints a Markdown table with one line per row and both formats side by side.
    std::printf ("| change | VST3 tick (dBFS) / step ratio | CLAP tick (dBFS) / step ratio |\n|---|---|---|\n");
    for (const auto& row : rows())
    {
        const auto vst3 = measureRow (row, false);
        const auto clap = measureRow (row, true);
        std::printf ("| %s | %.1f / %.2f | %.1f / %.2f |\n", row.change, vst3.tickDb, vst3.stepRatio, clap.tickDb, clap.stepRatio);
        // Both formats must keep the tick at or below -50 dBFS and the step ratio at or below 1.1;
        // a failure is reported with the row's label.
        for (const auto& r : { vst3, clap })
        {
            EXPECT_LE (r.tickDb, -50.0) << row.change;
            EXPECT_LE (r.stepRatio, 1.1) << row.change;
        }
    }
}

// PHASE, IRON and SOLO switched through the built VST3 and CLAP, rendering offline as an export does. The switched instance plays until it agrees with an
// instance started in the final settings (a PHASE switch reaches the audio through a kernel, half its
// length later); the tick is measured over all of that against an instance left alone.
struct SwitchRow
{
    const char* change;
    // Every switch row gives its rate, ahead of its start settings.
    double rate;
    std::vector<Setting> start;
    // Applied only to the moving player, blocksApart blocks apart, starting at changeAt; the
    // settled player gets all of them before it starts.
    std::vector<std::vector<Setting>> steps;
    // The spacing of the steps in blocks: 8 at 44.1 kHz is 2048 samples, about 46 ms, and 6 at 48
    // kHz is 1536 samples, 32 ms, as the row labels say.
    int blocksApart = 1;
    bool ownSound = false; // the final settings sound sharper (SOLO off): steps may be as sharp as theirs
};

const std::vector<SwitchRow>& switchRows()
{
    static const std::vector<SwitchRow> table = {
        { "PHASE Natural to Linear, OS 4x", 48000.0, { { "Oversampling", "4x" } }, { { { "Phase", "Linear" } } } },
        { "PHASE Linear to Natural, OS 4x", 48000.0, { { "Oversampling", "4x" }, { "Phase", "Linear" } }, { { { "Phase", "Natural" } } } },
        { "PHASE Natural to Linear, OS 2x", 44100.0, { { "Oversampling", "2x" } }, { { { "Phase", "Linear" } } } },
        { "PHASE Natural to Linear, OS 4x, DRIVE 6, IRON Hot, M/S", 96000.0,
          { { "Oversampling", "4x" }, { "Drive", "6" }, { "Iron", "Hot" }, { "Channel Mode", "M/S" } }, { { { "Phase", "Linear" } } } },
        { "IRON Clean to Iron", 48000.0, {}, { { { "Iron", "Iron" } } } },
        { "IRON Iron to Hot, DRIVE 5, OS 4x", 48000.0, { { "Iron", "Iron" }, { "Drive", "5" }, { "Oversampling", "4x" } }, { { { "Iron", "Hot" } } } },
        { "IRON Clean to Hot, Linear, OS 4x", 96000.0, { { "Oversampling", "4x" }, { "Phase", "Linear" } }, { { { "Iron", "Hot" } } } },
        { "IRON Iron, Hot, Clean 46 ms apart, DRIVE 3, OS 2x", 44100.0, { { "Drive", "3" }, { "Oversampling", "2x" } },
          { { { "Iron", "Iron" } }, { { "Iron", "Hot" } }, { { "Iron", "Clean" } } }, 8 },
        { "SOLO 4 to 1", 48000.0, { { "Band Solo", "4" } }, { { { "Band Solo", "1" } } }, 1, true },
        { "SOLO 1 to 4, Linear, OS 4x", 48000.0, { { "Band Solo", "1" }, { "Phase", "Linear" }, { "Oversampling", "4x" } }, { { { "Band Solo", "4" } } }, 1, true },
        { "SOLO 1, 4, Off, 3, 2 32 ms apart, M/S", 48000.0, { { "Channel Mode", "M/S" } },
          { { { "Band Solo", "1" } }, { { "Band Solo", "4" } }, { { "Band Solo", "Off" } }, { { "Band Solo", "3" } }, { { "Band Solo", "2" } } }, 6, true },
    };
    return table;
}

// Starts a player for a switch row with the defaults and then the row's start settings. When
// settled is true it also gets every step in order, so it begins in the final settings that the
// moving player reaches only after its last step. Returns null when makePlayer gives none.
std::unique_ptr<hostplayers::Player> startedPlayer (const SwitchRow& row, bool clap, bool settled)
{
    auto player = hostplayers::makePlayer (clap, true);
    if (player == nullptr)
        return nullptr;
    std::vector<Setting> settings { { "Drive", "0" }, { "Iron", "Clean" }, { "Phase", "Natural" } };
    settings.insert (settings.end(), row.start.begin(), row.start.end());
    if (settled)
        for (const auto& step : row.steps)
            settings.insert (settings.end(), step.begin(), step.end());
    for (const auto& s : settings)
    {
        player->set (s.name, s.text);
        // The settle comes right after Channel Mode and before any later setting, so the copy it
        // waits for is done before the settings that follow go in.
        if (std::string (s.name) == "Channel Mode")
            player->settle(); // leaving Link copies channel A to B on the message thread
    }
    player->start (row.rate);
    return player;
}

tickmeasure::Result measureSwitch (const SwitchRow& row, bool clap)
{
    // Three players from the same start: moving gets the steps, still stays untouched as the tick
    // reference, and settled already holds the final settings and shows when moving has caught up.
    auto moving = startedPlayer (row, clap, false), still = startedPlayer (row, clap, false), settled = startedPlayer (row, clap, true);
    if (moving == nullptr || still == nullptr || settled == nullptr)
    {
        ADD_FAILURE() << "the plug-in did not load";
        return {};
    }

    // Half a second in, on a block boundary: at 48 kHz, 24000 / 256 gives 93 blocks, so changeAt =
    // 23808.
    const int changeAt = (int) (0.5 * row.rate) / blockSize * blockSize;
    // For SOLO's five steps six blocks apart at 48 kHz: 23808 + 4 * 6 * 256 = 29952.
    const int lastChange = changeAt + (int) (row.steps.size() - 1) * row.blocksApart * blockSize;
    // How many consecutive samples moving must agree with settled before the run may end.
    const int agreed = (int) (tickmeasure::windowSeconds * row.rate);
    // An upper limit of about four seconds after the first change; the loop usually stops sooner.
    const int length = changeAt + (int) (4.0 * row.rate) / blockSize * blockSize;
    // Index 0 is the moving output, 1 the still output and 2 the settled output; all three start
    // as copies of one test signal.
    juce::AudioBuffer<float> outputs[] = { tickmeasure::testSignal (row.rate, length), {}, {} };
    outputs[1] = outputs[2] = outputs[0];
    hostplayers::Player* players[] = { moving.get(), still.get(), settled.get() };
    int agreeing = 0, end = length;
    // Stops once the agreeing stretch reaches agreed samples or the signal ends, whichever comes
    // first.
    for (int start = 0; start < length && agreeing < agreed; start += blockSize)
    {
        const int step = (start - changeAt) / (row.blocksApart * blockSize);
        // A step is applied only on every blocksApart-th block from changeAt: with 8 blocks apart,
        // offsets 0, 2048 and 4096 give steps 0, 1 and 2, and the remainder test skips the blocks
        // in between.
        if (start >= changeAt && (start - changeAt) % (row.blocksApart * blockSize) == 0 && step < (int) row.steps.size())
            for (const auto& s : row.steps[(size_t) step])
                moving->set (s.name, s.text);
        for (int p = 0; p < 3; ++p)
            players[p]->play (outputs[p].getWritePointer (0, start), outputs[p].getWritePointer (1, start), blockSize);
        // Agreement counts only from the block of the last step on; before that, moving has not
        // yet been given the final settings.
        if (start < lastChange)
            continue;
        // Compares moving against settled over this block, passing in the run so far and taking
        // back its new length.
        agreeing = tickmeasure::agreeingRun (outputs[0], outputs[2], start, start + blockSize, agreeing);
        // Records where processing stopped, so the measured span can end where the agreeing
        // stretch began.
        end = start + blockSize;
    }
    // Fails the row when moving never matched settled for the full stretch within the four
    // seconds.
    EXPECT_GE (agreeing, agreed) << row.change << ": never became the output of the final settings";
    // Measures moving against still from the first change to where the agreeing stretch began, but
    // never short of the last change: if the loop stopped at end = 40000 with agreed = 4800, the
    // span ends at 35200. For ownSound rows the settled output goes in as a further reference.
    return tickmeasure::measure (outputs[1], outputs[0], changeAt, std::max (lastChange, end - agreed), row.rate, row.ownSound ? &outputs[2] : nullptr);
}

// Parameterised on the format: false runs the VST3, true the CLAP.
class SwitchTickHost : public testing::TestWithParam<bool>
{
};

TEST_P (SwitchTickHost, PhaseIronAndSoloSwitchesDoNotTick)
{
    const bool clap = GetParam();
    std::printf ("| %s change | tick (dBFS) | step ratio |\n|---|---|---|\n", clap ? "CLAP" : "VST3");
    for (const auto& row : switchRows())
    {
        const auto r = measureSwitch (row, clap);
        std::printf ("| %s at %.1f kHz | %.1f | %.2f |\n", row.change, row.rate / 1000.0, r.tickDb, r.stepRatio);
        EXPECT_LE (r.tickDb, -50.0) << row.change;
        EXPECT_LE (r.stepRatio, 1.1) << row.change;
    }
}

// Names the two instances VST3 and CLAP in the test output.
INSTANTIATE_TEST_SUITE_P (BuiltPlugins, SwitchTickHost, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return std::string (info.param ? "CLAP" : "VST3"); });
}
