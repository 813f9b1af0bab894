// In real time the linear-phase path does its work on its own schedule: kernels arrive from the builder while
// blocks run, and their transforms, warm-ups and crossfades start and end wherever the audio happens to be.
// An offline render waits for each kernel and never plays that schedule, so this section plays the processor
// in real-time mode at the wall clock's pace and records, next to each block's thread CPU time
// (CLOCK_THREAD_CPUTIME_ID: preemption left out), the linear-phase events that happened in it. A slow block
// with no event of ours in it is most likely the machine's: the machine column runs constant arithmetic of
// the case's mean block cost on the same thread next to every block. The audio threads run at real-time
// priority, as a host's do: on a virtual machine a thread preempted by another process within a block can be
// charged milliseconds for it.
#include "RealtimeBench.h"

#include "BenchSupport.h"
#include "dsp/linear/LinearPhaseEvents.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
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

    void printSlowBlocks (const Case& c, const std::vector<Block>& blocks)
    {
        constexpr int maxListed = 12;
        int listed = 0, slow = 0;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const auto& block = blocks[b];
            if (block.ms <= 0.5 * c.duration())
                continue;
            if (++slow > maxListed)
                continue;
            ++listed;
            std::printf ("       slow block at %7.3f s: %.3f ms (machine %.3f, %ld page faults, %ld preemptions): %s\n", (double) b * c.block / c.rate,
                         block.ms, block.machineMs, block.faults, block.preempted, describe (block.events).c_str());
        }
        if (slow > listed)
            std::printf ("       ... and %d more slow blocks\n", slow - listed);
    }

    void printCase (const Case& c, const std::vector<Block>& blocks)
    {
        const double duration = c.duration();
        const auto costs = summarise (milliseconds (blocks, &Block::ms), duration);
        const auto machine = summarise (milliseconds (blocks, &Block::machineMs), duration);
        const bool judged = c.linear && c.block >= 64;
        std::printf ("%6d %4.0f %-8s %2dx %8.3f %8.4f %8.3f %8.3f %6d %8.3f %6d  %5.2f%s\n", c.block, c.rate / 1000.0, c.linear ? "Linear" : "Natural",
                     1 << c.os, duration, costs.mean, costs.p999, costs.largest, costs.overBudget, machine.largest, machine.overBudget,
                     costs.largest / duration, judged ? (costs.largest <= 0.5 * duration ? "  met (<= 0.5)" : "  MISSED (<= 0.5)") : "");
        if (c.linear)
            printEventCosts (blocks);
        printSlowBlocks (c, blocks);
        std::fflush (stdout);
    }

    std::vector<Case> casesOfBlock (int block)
    {
        auto cases = automationCases (block, 48000.0);
        const auto faster = automationCases (block, 96000.0);
        cases.insert (cases.end(), faster.begin(), faster.end());
        return cases;
    }
}

void realtimeBlockRows (double secondsPerCase)
{
    std::printf ("\nReal time: the processor in real-time mode at the wall clock's pace, four band settings automated,\n"
                 "%.0f s of audio per case, the eight cases of a host block size at once (about %.0f s in all).\n"
                 "Each case's audio thread at real-time priority (SCHED_FIFO 50) as a host's, the kernel builder at the ordinary one.\n"
                 "Thread CPU ms per block; machine: constant work of the mean block cost next to each block (its largest and\n"
                 "blocks over half: what the computer adds). Goal for linear phase: the largest <= half the block at 64 and 128.\n",
                 secondsPerCase, 3.0 * secondsPerCase + 10.0);
    std::printf ("%6s %4s %-8s %3s %8s %8s %8s %8s %6s %8s %6s  %s\n", "block", "kHz", "phase", "os", "block ms", "mean", "99.9 %", "largest",
                 "> half", "machine", "> half", "largest / block");
    for (const int block : { 32, 64, 128 })
    {
        const auto cases = casesOfBlock (block);
        std::vector<std::vector<Block>> played (cases.size());
        std::vector<std::thread> threads;
        for (size_t k = 0; k < cases.size(); ++k)
            threads.emplace_back ([&, k] { played[k] = play (cases[k], secondsPerCase); });
        for (auto& t : threads)
            t.join();
        if (! hostAudioPriority)
            std::printf ("       (no permission for real-time priority: the audio threads played at the ordinary priority)\n");
        for (size_t k = 0; k < cases.size(); ++k)
            printCase (cases[k], played[k]);
    }
}
}
