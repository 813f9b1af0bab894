// Each block's cost while a host automates four band settings: the audio thread's own CPU time per block
// (CLOCK_THREAD_CPUTIME_ID, so preemption is left out), its percentiles and the largest block against the
// block's duration. A host at a small buffer drops out when one block takes longer than the buffer lasts,
// whatever the average; linear phase does more in some blocks than in others (a kernel taken in, a crossfade).
//
// Two measures. Live: the audio plays at real-time pace, so that the kernel builder delivers as often per
// second of audio as in a host; the four cases of one host block size play at once, each on a thread of its
// own. On a virtual machine its largest blocks are mostly the machine's (time the hypervisor takes counts as
// the thread's own): next to each block the same thread runs constant arithmetic of the case's mean block
// cost so far, and the machine columns show what the computer made of that. Repeatable: the same audio
// rendered offline, where every kernel arrives at the same block, several times one after the other; each
// block's cost is its least over the renders. A pause of the machine does not strike the same block every
// time; work of ours does.
//
// Offline, the audio thread waits for a kernel that is still being built; it sleeps while it waits, so the
// wait adds next to nothing to the block's CPU time (after the sleep its caches are cold, so such a block
// reads a little high). Every block counts.
#include "BlockCostBench.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>
#include <vector>


namespace bench
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr double seconds = 60.0;
    constexpr int repetitions = 3;

    using Case = AutomationCase;

    struct Block
    {
        double ms = 0.0;      // thread CPU
        double machineMs = 0.0; // live: constant work of the mean block cost so far, next to the block
    };

    /** Every block, live (at real-time pace) or offline (as fast as it goes). */
    std::vector<Block> play (const Case& c, bool offline)
    {
        QuarelProcessor p;
        prepareForAutomation (p, rate, c.block, c.linear, c.os, offline);

        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const int blocks = (int) (seconds * rate / c.block);
        std::vector<Block> costs ((size_t) blocks);

        ConstantWork reference;
        double sumMs = 0.0;
        const BlockPace pace (rate, c.block);
        for (int b = 0; b < blocks; ++b)
        {
            fillNoise (buffer, random);
            moveBands (p, b * c.block / rate);

            // Live, the reference runs first after waking up on every other block, as the block does on the others.
            auto& block = costs[(size_t) b];
            const double meanSoFar = b > 0 ? sumMs / b : 0.0;
            const bool referenceFirst = ! offline && b % 2 == 0;
            if (referenceFirst)
                block.machineMs = reference.run (meanSoFar);

            const double before = threadCpuMs();
            p.processBlock (buffer, midi);
            block.ms = threadCpuMs() - before;
            if (offline)
                continue;
            sumMs += block.ms;
            if (! referenceFirst)
                block.machineMs = reference.run (meanSoFar);
            pace.waitAfter (b);
        }
        return costs;
    }

    std::vector<double> milliseconds (const std::vector<Block>& blocks, double Block::*field)
    {
        std::vector<double> ms;
        for (const auto& block : blocks)
            ms.push_back (block.*field);
        return ms;
    }

    // Each block's least cost over the offline renders.
    std::vector<double> repeatableCosts (const Case& c)
    {
        std::vector<double> least;
        for (int r = 0; r < repetitions; ++r)
        {
            const auto render = play (c, true);
            least.resize (render.size(), std::numeric_limits<double>::infinity());
            for (size_t b = 0; b < render.size(); ++b)
                least[b] = std::min (least[b], render[b].ms);
        }
        return least;
    }

    std::vector<Case> casesOfBlock (int block) { return automationCases (block, rate); }

    void printHeader (bool withMachine)
    {
        std::printf ("%6s %-8s %3s %9s %9s %9s %9s %9s %7s %7s %7s  %s\n", "block", "phase", "os", "block ms", "mean", "99 %", "99.9 %", "largest",
                     "> half", withMachine ? "machine" : "", withMachine ? "> half" : "", "largest / block");
    }

    // machine: the reference's costs, or null.
    void printRow (const Case& c, const Costs& r, const Costs* machine, bool judge)
    {
        const bool goal = judge && c.linear && c.block >= 64;
        const double duration = c.duration();
        char largest[16] = "", over[16] = "";
        if (machine != nullptr)
        {
            std::snprintf (largest, sizeof (largest), "%.3f", machine->largest);
            std::snprintf (over, sizeof (over), "%d", machine->overBudget);
        }
        std::printf ("%6d %-8s %2dx %9.3f %9.4f %9.3f %9.3f %9.3f %7d %7s %7s  %5.2f%s\n", c.block, c.linear ? "Linear" : "Natural", 1 << c.os,
                     duration, r.mean, r.p99, r.p999, r.largest, r.overBudget, largest, over, r.largest / duration,
                     goal ? (r.largest <= 0.5 * duration ? "  met (<= 0.5)" : "  MISSED (<= 0.5)") : "");
        std::fflush (stdout);
    }

    void liveRows()
    {
        std::printf ("\nLive: %.0f s of audio at real-time pace per case, the four cases of a block size at once\n"
                     "(machine: constant work of the mean block's cost on the same thread next to each block, its largest and\n"
                     "blocks over half: what the computer adds)\n",
                     seconds);
        printHeader (true);
        for (const int block : { 32, 64, 128 })
        {
            const auto cases = casesOfBlock (block);
            std::vector<Costs> costs (cases.size()), machine (cases.size());
            std::vector<std::thread> threads;
            for (size_t k = 0; k < cases.size(); ++k)
                threads.emplace_back ([&, k] {
                    const auto blocks = play (cases[k], false);
                    costs[k] = summarise (milliseconds (blocks, &Block::ms), cases[k].duration());
                    machine[k] = summarise (milliseconds (blocks, &Block::machineMs), cases[k].duration());
                });
            for (auto& t : threads)
                t.join();
            for (size_t k = 0; k < cases.size(); ++k)
                printRow (cases[k], costs[k], &machine[k], false);
        }
    }

    void repeatableRows()
    {
        std::printf ("\nRepeatable: the same %.0f s rendered offline, one render at a time; each block's least cost over %d renders\n"
                     "(what our own work costs; the goal is judged here)\n",
                     seconds, repetitions);
        printHeader (false);
        for (const int block : { 32, 64, 128 })
            for (const auto& c : casesOfBlock (block))
            {
                printRow (c, summarise (repeatableCosts (c), c.duration()), nullptr, true);
            }
    }
}

void automatedBlockRows()
{
    std::printf ("\nFour band settings automated on every block, 48 kHz: the audio thread's CPU ms per block\n"
                 "(goal for linear phase: the largest <= half the block at 64 and 128)\n");
    liveRows();
    repeatableRows();
}
}
