#pragma once

#include "HostPlayers.h"
#include "../BusyTimeline.h"
#include "../LowsMeasure.h"
#include "../TickMeasure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Switches played side by side in one process through the built VST3 or CLAP: per case an instance that
// switches beside one left alone (one for all the cases that start alike), at the host's pace or as an
// offline export, in a host that restarts the plug-in when it asks for a new latency (some milliseconds
// later) or in one that never does.
namespace sidebyside
{
using hostplayers::blockSize;

constexpr int never = -1;

/**
    When a step is made: at its time, or in step with the host's restart for the step before it: in the
    block before that restart, while the plug-in is stopped for it (the setting reaches the plug-in before it
    prepares), or with the first block after it (as that block's parameter changes).
*/
enum class Timing
{
    atSeconds,
    blockBeforeRestart,
    whileStopped,
    afterRestart
};

struct Setting
{
    const char* name;
    const char* text;
};

struct Step
{
    double atSeconds = 0.3;
    std::vector<Setting> settings;
    int restartMs = never;         // how long after the plug-in asks the host restarts it, or never
    const char* program = nullptr; // a host program selected by name (VST3) instead of settings
    Timing timing = Timing::atSeconds; // other than atSeconds, atSeconds only tells how long the play runs
    std::vector<uint8_t> state;        // a whole state the host restores (a project opened, an undo), when not empty
};

struct Play
{
    double rate = 48000.0;
    std::vector<Setting> start; // every instance starts in these
    std::vector<Step> steps;    // what the changed instance is switched to, and when
    bool riding = false;        // the host automates A Low Gain all along, in every instance
    double seconds = 1.8;
    // The final settings' own sound, which a switch may step as sharply as: when above 0, the changed
    // instance plays it this long after the first step; with settledInstance, one started in them plays beside.
    double settledAfter = 0.0;
    bool settledInstance = false;
    // Every step changes the latency. In real time the host's timeline then waits for the plug-in: until it
    // asks for the new latency (a switch into LINEAR waits for its kernel, which a loaded machine builds
    // late), the later steps and the end move on by the blocks played meanwhile.
    bool waitsForLatency = false;
};

/** A play of one switch 0.3 s in, 1.5 s before the end. */
inline Play once (double rate, std::vector<Setting> start, std::vector<Setting> step, int restartMs, bool riding = false)
{
    Play play;
    play.rate = rate;
    play.start = std::move (start);
    play.steps = { { 0.3, std::move (step), restartMs } };
    play.riding = riding;
    return play;
}

struct Run
{
    juce::AudioBuffer<float> reference, output, settled;
    std::vector<int> changeAt; // the first sample of each step
    std::vector<int> askedAt;  // plays that wait for latency: the block in which the plug-in asked for each step's, or -1
    int restarts = 0;
    busytimeline::BlockTimes times { 0 }; // when each block began and each step was made, on the steady clock
};

/** A text that lives as long as the process, for settings made up while a table is built: a Setting holds pointers. */
inline const char* kept (const std::string& text)
{
    static std::vector<std::unique_ptr<std::string>> texts;
    for (const auto& t : texts)
        if (*t == text)
            return t->c_str();
    texts.push_back (std::make_unique<std::string> (text));
    return texts.back()->c_str();
}

inline int blockAt (double seconds, double rate) { return (int) (seconds * rate) / blockSize * blockSize; }

/** The tick of a run: everything after the first step counts, up to one measuring window before the end. */
inline tickmeasure::Result measure (const Play& play, const Run& run)
{
    const int end = run.output.getNumSamples() - (int) (tickmeasure::windowSeconds * play.rate);
    const int settledFrom = play.settledAfter > 0.0 ? run.changeAt.front() + (int) (play.settledAfter * play.rate) : -1;
    return tickmeasure::measure (run.reference, run.output, run.changeAt.front(), end, play.rate,
                                 play.settledInstance ? &run.settled : nullptr, settledFrom);
}

namespace detail
{
    constexpr int notYetPlaced = std::numeric_limits<int>::max() / 2; // a step that waits for its restart's block

    struct Instances
    {
        std::unique_ptr<hostplayers::Player> changed, still, settled;
        int length = 0, played = 0;
        int restartAt = -1, restartMs = never;
        int sameReferenceAs = -1; // a case before it that starts alike plays the reference for both
        bool awaitsLatency = false;
        size_t step = 0;
        int waitedBlocks = 0;
    };

    /** A reference shared by cases whose length may still grow could end before theirs. */
    inline bool sharesReference (const Play& play, bool offline) { return offline || ! play.waitsForLatency; }

    /** Moves the steps still to come and the end of a case on by a block; the buffers grow by a second at a time. */
    inline void postponeByABlock (const Play& play, Run& run, Instances& in, int start)
    {
        for (auto& at : run.changeAt)
            if (at > start && at != notYetPlaced)
                at += blockSize;
        in.length += blockSize;
        if (in.length <= run.output.getNumSamples())
            return;
        const int grown = in.length + (int) play.rate;
        for (auto* b : { &run.reference, &run.output, &run.settled })
            if (b->getNumSamples() > 0)
            {
                auto longer = tickmeasure::testSignal (play.rate, grown);
                for (int c = 0; c < 2; ++c)
                    longer.copyFrom (c, 0, *b, c, 0, b->getNumSamples());
                *b = std::move (longer);
            }
    }

    /** A play that waits for latency notes when the plug-in asks for the step's new latency; in real time the
        schedule holds until then, for at most 20 s (then the missing request fails the case). */
    inline void waitForLatency (const Play& play, Run& run, Instances& in, int start, bool offline)
    {
        if (! in.awaitsLatency)
            return;
        const bool asked = in.changed->asksForRestart();
        if (asked)
            run.askedAt[in.step] = start;
        if (asked || ++in.waitedBlocks * blockSize > (int) (20.0 * play.rate))
        {
            in.awaitsLatency = false;
            return;
        }
        if (! offline)
            postponeByABlock (play, run, in, start);
    }

    /** The host has set the time of its restart: a step that goes with that restart now has its block. */
    inline void placeStepWithRestart (const Play& play, Run& run, const Instances& in, int start)
    {
        const size_t next = in.step + 1;
        if (next >= play.steps.size() || run.changeAt[next] != notYetPlaced)
            return;
        const int restartBlock = (in.restartAt + blockSize - 1) / blockSize * blockSize;
        const auto timing = play.steps[next].timing;
        if (timing != Timing::atSeconds)
            run.changeAt[next] = timing == Timing::blockBeforeRestart ? std::max (start + blockSize, restartBlock - blockSize) : restartBlock;
    }

    inline bool isChannelMode (const Setting& s) { return std::string (s.name) == "Channel Mode"; }

    inline bool startAlike (const Play& a, const Play& b)
    {
        const auto same = [] (const Setting& x, const Setting& y) { return std::string (x.name) == y.name && std::string (x.text) == y.text; };
        return a.rate == b.rate && a.riding == b.riding && a.seconds == b.seconds
               && std::equal (a.start.begin(), a.start.end(), b.start.begin(), b.start.end(), same);
    }

    /** The start settings (and for an instance started in the final settings, the steps') of the channel mode, or the others. */
    inline void applyStart (hostplayers::Player& player, const Play& play, bool channelMode, bool final)
    {
        const auto apply = [&] (const std::vector<Setting>& settings) {
            for (const auto& s : settings)
                if (isChannelMode (s) == channelMode)
                    player.set (s.name, s.text);
        };
        apply (play.start);
        if (final)
            for (const auto& step : play.steps)
                apply (step.settings);
    }

    inline bool setsChannelMode (const Play& play, bool final)
    {
        const auto inList = [] (const std::vector<Setting>& list) { return std::any_of (list.begin(), list.end(), isChannelMode); };
        return inList (play.start) || (final && std::any_of (play.steps.begin(), play.steps.end(), [&] (const Step& s) { return inList (s.settings); }));
    }

    inline void playBlock (const Play& play, Run& run, Instances& in, int start, bool offline)
    {
        run.times.blockBegins (start / blockSize);
        if (play.riding)
        {
            const auto gain = juce::String (-4.0 + 4.0 * std::sin (start / play.rate * 5.0), 1);
            for (auto* p : { in.changed.get(), in.still.get(), in.settled.get() })
                if (p != nullptr)
                    p->set ("A Low Gain", gain.toRawUTF8());
        }
        const auto makeSteps = [&] (std::initializer_list<Timing> timings) {
            for (size_t s = 0; s < play.steps.size(); ++s)
            {
                const auto& step = play.steps[s];
                if (start != run.changeAt[s] || std::find (timings.begin(), timings.end(), step.timing) == timings.end())
                    continue;
                for (const auto& setting : step.settings)
                    in.changed->set (setting.name, setting.text);
                if (step.program != nullptr)
                    EXPECT_TRUE (in.changed->selectProgram (step.program)) << step.program;
                if (! step.state.empty())
                    EXPECT_TRUE (in.changed->loadState (step.state));
                in.restartMs = step.restartMs;
                in.awaitsLatency = play.waitsForLatency;
                in.step = s;
                in.waitedBlocks = 0;
                run.times.changeMade();
            }
        };
        makeSteps ({ Timing::atSeconds, Timing::blockBeforeRestart });
        if (in.restartAt >= 0 && start >= in.restartAt)
        {
            in.changed->restart ([&] { makeSteps ({ Timing::whileStopped }); });
            ++run.restarts;
            in.restartAt = -1;
            makeSteps ({ Timing::afterRestart });
        }
        in.changed->play (run.output.getWritePointer (0, start), run.output.getWritePointer (1, start), blockSize);
        if (in.still != nullptr)
            in.still->play (run.reference.getWritePointer (0, start), run.reference.getWritePointer (1, start), blockSize);
        if (in.settled != nullptr)
            in.settled->play (run.settled.getWritePointer (0, start), run.settled.getWritePointer (1, start), blockSize);
        if (in.restartMs != never && in.restartAt < 0 && in.changed->asksForRestart())
        {
            in.restartAt = start + blockSize + (int) (in.restartMs * play.rate / 1000.0);
            placeStepWithRestart (play, run, in, start);
        }
        waitForLatency (play, run, in, start, offline);
    }

    /** Loads the instances of cases first..last; false when the plug-in did not load. */
    inline bool load (const std::vector<Play>& plays, size_t first, size_t last, bool clap, bool offline, std::vector<Instances>& instances,
                      std::vector<Run>& runs)
    {
        for (size_t k = first; k < last; ++k)
        {
            const auto& play = plays[k];
            auto& in = instances[k - first];
            for (size_t j = first; j < k && in.sameReferenceAs < 0; ++j)
                if (sharesReference (play, offline) && sharesReference (plays[j], offline) && startAlike (plays[j], play)
                    && instances[j - first].still != nullptr)
                    in.sameReferenceAs = (int) j;
            in.changed = hostplayers::makePlayer (clap, offline);
            if (in.sameReferenceAs < 0)
                in.still = hostplayers::makePlayer (clap, offline);
            if (play.settledInstance)
                in.settled = hostplayers::makePlayer (clap, offline);
            if (in.changed == nullptr || (in.sameReferenceAs < 0 && in.still == nullptr) || (play.settledInstance && in.settled == nullptr))
                return false;
            in.length = blockAt (play.seconds, play.rate);
            auto& run = runs[k];
            for (const auto& step : play.steps)
                run.changeAt.push_back (step.timing == Timing::atSeconds ? blockAt (step.atSeconds, play.rate) : notYetPlaced);
            run.askedAt.assign (play.steps.size(), -1);
            run.reference = tickmeasure::testSignal (play.rate, in.length);
            run.output = run.reference;
            if (play.settledInstance)
                run.settled = run.reference;
        }

        // Leaving Link copies channel A to B on the message thread: the channel mode goes first, then the other
        // settings once the copy is made, and then the instances start. One message thread serves every VST3 instance.
        const auto each = [&] (auto&& action) {
            for (size_t k = first; k < last; ++k)
            {
                auto& in = instances[k - first];
                for (auto* p : { in.changed.get(), in.still.get(), in.settled.get() })
                    if (p != nullptr)
                        action (*p, plays[k], p == in.settled.get());
            }
        };
        each ([] (hostplayers::Player& p, const Play& play, bool final) { applyStart (p, play, true, final); });
        if (clap)
            each ([] (hostplayers::Player& p, const Play& play, bool final) {
                if (setsChannelMode (play, final))
                    p.settle();
            });
        else
            instances.front().changed->settle();
        each ([] (hostplayers::Player& p, const Play& play, bool final) { applyStart (p, play, false, final); });
        each ([] (hostplayers::Player& p, const Play& play, bool) { p.start (play.rate); });
        return true;
    }

    /** Plays cases first..last together, each at its own rate's pace (offline, as fast as they come). */
    inline bool playTogether (const std::vector<Play>& plays, size_t first, size_t last, bool clap, bool offline, std::vector<Run>& runs)
    {
        std::vector<Instances> instances (last - first);
        if (! load (plays, first, last, clap, offline, instances, runs))
            return false;

        const auto begin = std::chrono::steady_clock::now();
        for (bool more = true; more;)
        {
            more = false;
            const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
            for (size_t k = first; k < last; ++k)
            {
                auto& in = instances[k - first];
                for (; in.played < in.length && (offline || in.played <= elapsed * plays[k].rate); in.played += blockSize)
                    playBlock (plays[k], runs[k], in, in.played, offline);
                more = more || in.played < in.length;
            }
            if (more)
                instances.front().changed->idle (1);
        }
        // A case the wait made longer played less than its buffers grew to.
        for (size_t k = first; k < last; ++k)
            for (auto* b : { &runs[k].reference, &runs[k].output, &runs[k].settled })
                if (b->getNumSamples() > instances[k - first].length)
                    b->setSize (2, instances[k - first].length, true);
        for (size_t k = first; k < last; ++k)
            if (instances[k - first].sameReferenceAs >= 0)
                runs[k].reference = runs[(size_t) instances[k - first].sameReferenceAs].reference;
        return true;
    }
}

/**
    Plays the cases, in real time as many side by side as a host would hold in one session, offline a few
    at a time (the instances waiting idle cost too); empty when the plug-in did not load.
*/
inline std::vector<Run> play (const std::vector<Play>& plays, bool clap, bool offline)
{
    const size_t together = offline ? 4 : 32;
    std::vector<Run> runs (plays.size());
    for (size_t first = 0; first < plays.size(); first += together)
        if (! detail::playTogether (plays, first, std::min (plays.size(), first + together), clap, offline, runs))
        {
            ADD_FAILURE() << "the plug-in did not load";
            return {};
        }
    return runs;
}

/** A play named as a table row. */
struct Case
{
    std::string name;
    Play play;
    // When above 0, the lows are judged too, against the instance started in the final settings (the play needs
    // settledInstance): they may move no further than the old and the new settings differ there, and play the new
    // settings this long after the step. A ride in linear phase reaches the audio in kernels whose moments depend on
    // each instance's own changes: there only the new settings are judged, once the step has landed.
    double lowsSettleSeconds = 0.0;
    bool lowsMovedJudged = true;
};

/** How far the step of a case that judges the lows moved them; nothing when it does not. */
inline std::string checkLows (const Case& c, const Run& run, const char* how)
{
    if (c.lowsSettleSeconds <= 0.0)
        return {};
    const int end = run.output.getNumSamples() - (int) (tickmeasure::windowSeconds * c.play.rate);
    const auto r = lowsmeasure::measure (run.reference, run.settled, run.output, run.changeAt.front(),
                                         (int) (c.lowsSettleSeconds * c.play.rate), end, c.play.rate);
    if (c.lowsMovedJudged)
        EXPECT_LE (r.movedDb, lowsmeasure::allowedDb (r)) << c.name << ", " << how << ": the lows moved; the settings differ there by " << r.differDb;
    EXPECT_LE (r.settleDb, lowsmeasure::allowedDb (r)) << c.name << ", " << how << ": the lows after the step";
    char text[120];
    std::snprintf (text, sizeof (text), "; lows %.1f (differ %.1f, after %.1f)", r.movedDb, r.differDb, r.settleDb);
    return text;
}

/**
    Plays a table of cases and checks each, printing a row of its figures: the tick at or below tickLimitDb,
    and the sharpest step, where louder than stepLimitDb, at most 1.1 times the sharpest of the sound before
    the change or of the new sound once settled; the lows, where the case judges them. how names the way the
    cases play.
*/
inline void playAndCheck (const std::vector<Case>& list, bool clap, bool offline, const char* how, double tickLimitDb, double stepLimitDb)
{
    std::vector<Play> plays;
    for (const auto& c : list)
        plays.push_back (c.play);
    const auto runs = play (plays, clap, offline);
    ASSERT_EQ (runs.size(), list.size());
    for (size_t k = 0; k < list.size(); ++k)
    {
        const auto& c = list[k];
        const auto r = measure (c.play, runs[k]);
        const auto lows = checkLows (c, runs[k], how);
        std::printf ("| %s, %s | %.1f / %.2f (%.1f)%s |\n", c.name.c_str(), how, r.tickDb, r.stepRatio, r.largestStepDb, lows.c_str());
        EXPECT_LE (r.tickDb, tickLimitDb) << c.name << ", " << how;
        if (r.largestStepDb > stepLimitDb)
            EXPECT_LE (r.stepRatio, 1.1) << c.name << ", " << how;
    }
}

// A table played through one format one way is a test of its own: a busy machine stretches the real-time and the
// offline halves alike, and each half stays far from ctest's time-out.
struct FormatAndWay
{
    bool clap;
    bool offline;
};

inline std::vector<FormatAndWay> everyFormatAndWay() { return { { false, false }, { false, true }, { true, false }, { true, true } }; }

inline std::string nameOf (const testing::TestParamInfo<FormatAndWay>& instance)
{
    return std::string (instance.param.clap ? "CLAP" : "VST3") + (instance.param.offline ? "_offline" : "_real_time");
}

inline void PrintTo (const FormatAndWay& p, std::ostream* out) { *out << (p.clap ? "CLAP, " : "VST3, ") << (p.offline ? "offline" : "real time"); }
}
