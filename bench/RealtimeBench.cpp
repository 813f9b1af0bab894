// In real time the linear-phase path does its work on its own schedule: kernels arrive from the builder while
// blocks run, and their transforms, warm-ups and crossfades start and end wherever the audio happens to be.
// An offline render waits for each kernel and never plays that schedule, so this section plays the processor
// in real-time mode at the wall clock's pace and records, next to each block's thread CPU time
// (CLOCK_THREAD_CPUTIME_ID: preemption left out), the linear-phase events that happened in it. The audio
// threads run at real-time priority, as a host's do; even so, on a virtual machine a thread preempted within a
// block is charged for it, and the largest blocks are mostly the machine's, in either phase. So one case plays
// at a time, NATURAL and LINEAR of the same settings in alternation, each under the same conditions as the
// other: the verdict is on LINEAR's 99.9th percentile, and its largest block is shown beside NATURAL's from the
// same alternation. Next to every block the same thread runs constant arithmetic of the case's mean block
// cost (the machine columns).
#include "RealtimeBench.h"

#include "BenchSupport.h"
#include "dsp/linear/LinearPhaseEvents.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace bench
{
namespace
{
    using Events = quarel::LinearPhaseEvents;

    using Case = AutomationCase;

    struct Block
    {
        double ms = 0.0;        // thread CPU
        double machineMs = 0.0; // constant work of the mean block cost so far, next to the block
        std::uint32_t events = 0;
        long faults = 0;        // page faults the thread took in the block
        long preempted = 0;     // involuntary context switches in the block
    };

    struct ThreadCounts
    {
        long faults = 0, preempted = 0;
        static ThreadCounts now()
        {
            rusage usage {};
            getrusage (RUSAGE_THREAD, &usage);
            return { usage.ru_minflt + usage.ru_majflt, usage.ru_nivcsw };
        }
    };

    // A host's audio thread runs at real-time priority, so that other processes do not preempt it within a block.
    // Without the permission the bench plays at the ordinary priority and says so.
    std::atomic<bool> hostAudioPriority { true };

    bool takeRealTimePriority()
    {
        sched_param parameter {};
        parameter.sched_priority = 50;
        return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameter) == 0;
    }

    std::vector<Block> play (const Case& c, double seconds)
    {
        QuarelProcessor p;
        prepareForAutomation (p, c.rate, c.block, c.linear, c.os, false);
        // After prepare, so that the kernel builder keeps the ordinary priority it has in a host.
        if (! takeRealTimePriority())
            hostAudioPriority = false;
        p.takeLinearPhaseEvents();

        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const int blocks = (int) (seconds * c.rate / c.block);
        std::vector<Block> played ((size_t) blocks);

        ConstantWork reference;
        double sumMs = 0.0;
        const BlockPace pace (c.rate, c.block);
        for (int b = 0; b < blocks; ++b)
        {
            fillNoise (buffer, random);
            moveBands (p, b * c.block / c.rate);

            // The reference runs first after waking up on every other block, as the block does on the others.
            auto& block = played[(size_t) b];
            const double meanSoFar = b > 0 ? sumMs / b : 0.0;
            const bool referenceFirst = b % 2 == 0;
            if (referenceFirst)
                block.machineMs = reference.run (meanSoFar);

            const auto countsBefore = ThreadCounts::now();
            const double before = threadCpuMs();
            p.processBlock (buffer, midi);
            block.ms = threadCpuMs() - before;
            const auto countsAfter = ThreadCounts::now();
            block.faults = countsAfter.faults - countsBefore.faults;
            block.preempted = countsAfter.preempted - countsBefore.preempted;
            block.events = p.takeLinearPhaseEvents();
            sumMs += block.ms;
            if (! referenceFirst)
                block.machineMs = reference.run (meanSoFar);
            pace.waitAfter (b);
        }
        return played;
    }

    std::string describe (std::uint32_t events)
    {
        std::string text;
        for (int e = 0; e < Events::numEvents; ++e)
            if ((events & (1u << e)) != 0)
                text += (text.empty() ? "" : ", ") + std::string (Events::name (e));
        return text.empty() ? "no linear-phase event" : text;
    }

    std::vector<double> milliseconds (const std::vector<Block>& blocks, double Block::*field)
    {
        std::vector<double> ms;
        ms.reserve (blocks.size());
        for (const auto& block : blocks)
            ms.push_back (block.*field);
        return ms;
    }

    // One phase of one setting: every block of its runs in the alternation, each run's blocks in order.
    struct Phase
    {
        Case c;
        std::vector<std::vector<Block>> runs;

        std::vector<Block> allBlocks() const
        {
            std::vector<Block> all;
            for (const auto& run : runs)
                all.insert (all.end(), run.begin(), run.end());
            return all;
        }
    };

    // Per kind of event: the blocks it happened in and the largest of them.
    void printEventCosts (const std::vector<Block>& blocks)
    {
        std::string line;
        for (int e = 0; e < Events::numEvents; ++e)
        {
            int count = 0;
            double largest = 0.0;
            for (const auto& block : blocks)
                if ((block.events & (1u << e)) != 0)
                {
                    ++count;
                    largest = std::max (largest, block.ms);
                }
            if (count == 0)
                continue;
            char item[96];
            std::snprintf (item, sizeof (item), "%s%s %d / %.3f", line.empty() ? "" : "; ", Events::name (e), count, largest);
            line += item;
        }
        if (! line.empty())
            std::printf ("       events (blocks / largest ms): %s\n", line.c_str());
    }

    void printSlowBlocks (const Phase& phase)
    {
        constexpr int maxListed = 12;
        int slow = 0;
        for (size_t r = 0; r < phase.runs.size(); ++r)
            for (size_t b = 0; b < phase.runs[r].size(); ++b)
            {
                const auto& block = phase.runs[r][b];
                if (block.ms <= 0.5 * phase.c.duration() || ++slow > maxListed)
                    continue;
                std::printf ("       slow block, run %zu at %7.3f s: %.3f ms (machine %.3f, %ld page faults, %ld preemptions): %s\n", r + 1,
                             (double) b * phase.c.block / phase.c.rate, block.ms, block.machineMs, block.faults, block.preempted,
                             describe (block.events).c_str());
            }
        if (slow > maxListed)
            std::printf ("       ... and %d more slow blocks\n", slow - maxListed);
    }

    void printPhase (const Phase& phase)
    {
        const auto& c = phase.c;
        const auto blocks = phase.allBlocks();
        const auto costs = summarise (milliseconds (blocks, &Block::ms), c.duration());
        const auto machine = summarise (milliseconds (blocks, &Block::machineMs), c.duration());
        std::string perRun;
        for (const auto& run : phase.runs)
            perRun += " " + juce::String (summarise (milliseconds (run, &Block::ms), c.duration()).largest, 2).toStdString();
        std::printf ("%6d %4.0f %2dx %-8s %8.4f %8.3f %8.3f %6d %8.3f %6d %s\n", c.block, c.rate / 1000.0, 1 << c.os, c.linear ? "Linear" : "Natural",
                     costs.mean, costs.p999, costs.largest, costs.overBudget, machine.largest, machine.overBudget, perRun.c_str());
        if (c.linear)
            printEventCosts (blocks);
        printSlowBlocks (phase);
    }

    // LINEAR's 99.9th percentile against half the block where a host plays small blocks (64 and 128); its largest
    // block beside NATURAL's, which met the same machine in the same minutes.
    void printVerdict (const Phase& natural, const Phase& linear)
    {
        const double duration = linear.c.duration();
        const auto linearCosts = summarise (milliseconds (linear.allBlocks(), &Block::ms), duration);
        const auto naturalCosts = summarise (milliseconds (natural.allBlocks(), &Block::ms), duration);
        const bool judged = linear.c.block >= 64;
        std::printf ("       Linear 99.9 %% %.3f ms, %.2f of the block%s; largest block Linear %.3f ms beside Natural %.3f ms\n",
                     linearCosts.p999, linearCosts.p999 / duration,
                     judged ? (linearCosts.p999 <= 0.5 * duration ? ": met (<= 0.5)" : ": MISSED (<= 0.5)") : "", linearCosts.largest,
                     naturalCosts.largest);
        std::fflush (stdout);
    }

    /** One run of a case on an audio thread of its own, as a host's. */
    std::vector<Block> playOnAudioThread (const Case& c, double seconds)
    {
        std::vector<Block> blocks;
        std::thread audio ([&] { blocks = play (c, seconds); });
        audio.join();
        return blocks;
    }
}

void realtimeBlockRows (double secondsPerRun)
{
    constexpr int rounds = 3;
    constexpr int blockSizes[] = { 32, 64, 128 };
    constexpr double rates[] = { 48000.0, 96000.0 };
    constexpr int oversampling[] = { 0, 2 };
    const double minutes = (double) (std::size (blockSizes) * std::size (rates) * std::size (oversampling)) * 2.0 * rounds * secondsPerRun / 60.0;
    std::printf ("\nReal time: the processor in real-time mode at the wall clock's pace, four band settings automated, one case at\n"
                 "a time: NATURAL and LINEAR of the same settings in alternation, %d runs of %g s each (about %.0f min in all).\n"
                 "Each run's audio thread at real-time priority (SCHED_FIFO 50) as a host's, the kernel builder at the ordinary one.\n"
                 "Thread CPU ms per block over a phase's runs; machine: constant work of the mean block cost next to each block (its\n"
                 "largest and blocks over half: what the computer adds); then each run's largest block. Goal for LINEAR at host\n"
                 "blocks 64 and 128: its 99.9th percentile <= half the block. Its largest block is shown beside NATURAL's from the\n"
                 "same alternation: on a virtual machine the largest blocks are mostly the machine's, in either phase.\n",
                 rounds, secondsPerRun, minutes);
    std::printf ("%6s %4s %3s %-8s %8s %8s %8s %6s %8s %6s %s\n", "block", "kHz", "os", "phase", "mean", "99.9 %", "largest", "> half", "machine",
                 "> half", "largest per run");
    for (const int block : blockSizes)
        for (const double rate : rates)
            for (const int os : oversampling)
            {
                Phase natural { { block, rate, false, os }, {} }, linear { { block, rate, true, os }, {} };
                for (int r = 0; r < rounds; ++r)
                    for (auto* phase : { &natural, &linear })
                        phase->runs.push_back (playOnAudioThread (phase->c, secondsPerRun));
                if (! hostAudioPriority)
                    std::printf ("       (no permission for real-time priority: the audio threads played at the ordinary priority)\n");
                printPhase (natural);
                printPhase (linear);
                printVerdict (natural, linear);
            }
}
}
