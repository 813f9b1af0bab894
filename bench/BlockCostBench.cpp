// Each block's cost while a host automates four band settings: the audio thread's own CPU time per block
// (CLOCK_THREAD_CPUTIME_ID, so preemption is left out), its percentiles and the largest block against the
// block's duration. A host at a small buffer drops out when one block takes longer than the buffer lasts,
// whatever the average; linear phase has rare heavy blocks (a kernel taken in, a crossfade starting).
//
// The audio plays at real-time pace, so that the kernel builder delivers as often per second of audio as
// in a host. The four cases of one host block size play at once, each on a thread of its own.
#include "BlockCostBench.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace bench
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr double seconds = 60.0;

    struct Case
    {
        int block;
        bool linear;
        int os;
    };

    struct Costs
    {
        double mean = 0.0, p99 = 0.0, p999 = 0.0, largest = 0.0;
        double machine = 0.0; // the worst of constant work of the mean block's cost, as many times, on the same thread
        int overBudget = 0; // blocks above half the block's duration
    };

    // A host's automation, as JUCE's plug-in wrappers pass it on the audio thread.
    void automate (QuarelProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (id);
        const float value = parameter->convertTo0to1 (plainValue);
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }

    // Four bands' settings moving at once, each a slow sine of its own period.
    void moveBands (QuarelProcessor& p, double t)
    {
        const auto wave = [t] (double period) { return (float) std::sin (2.0 * M_PI * t / period); };
        automate (p, "a1Gain", 6.0f * wave (3.1));
        automate (p, "a2Freq", 500.0f * std::pow (2.0f, wave (4.3)));
        automate (p, "a3Gain", 5.0f * wave (2.3));
        automate (p, "a4Bw", 5.0f + 4.0f * wave (5.7));
    }

    Costs play (const Case& c)
    {
        QuarelProcessor p;
        set (p, "step", 2.0f); // free frequencies: the second band's moves all reach the EQ
        set (p, "phase", c.linear ? 1.0f : 0.0f);
        set (p, "os", (float) c.os);
        p.setRateAndBufferSizeDetails (rate, c.block);
        p.prepareToPlay (rate, c.block);

        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const int blocks = (int) (seconds * rate / c.block);
        std::vector<double> costs;
        costs.reserve ((size_t) blocks);

        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.block; ++i)
                    buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            moveBands (p, b * c.block / rate);
            const double before = threadCpuMs();
            p.processBlock (buffer, midi);
            costs.push_back (threadCpuMs() - before);
            std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) ((b + 1) * c.block * 1.0e6 / rate)));
        }

        Costs result;
        const double budget = 0.5 * 1000.0 * c.block / rate;
        for (double x : costs)
        {
            result.mean += x / (double) costs.size();
            result.overBudget += x > budget ? 1 : 0;
        }
        std::sort (costs.begin(), costs.end());
        const auto at = [&costs] (double q) { return costs[(size_t) (q * (double) (costs.size() - 1))]; };
        result.p99 = at (0.99);
        result.p999 = at (0.999);
        result.largest = costs.back();
        result.machine = machineWorstMs (result.mean, costs.size());
        return result;
    }
}

void automatedBlockRows()
{
    std::printf ("\nFour band settings automated on every block, 48 kHz, %.0f s of audio at real-time pace per case:\n"
                 "the audio thread's CPU ms per block (goal for linear phase: the largest <= half the block at 64 and 128)\n",
                 seconds);
    std::printf ("(machine: this thread's own worst for constant work of the mean block's cost, as many times: what the computer adds)\n");
    std::printf ("%6s %-8s %3s %9s %9s %9s %9s %9s %8s %9s  %s\n", "block", "phase", "os", "block ms", "mean", "99 %", "99.9 %", "largest",
                 "> half", "machine", "largest / block");
    for (const int block : { 32, 64, 128 })
    {
        std::vector<Case> cases;
        for (const bool linear : { false, true })
            for (const int os : { 0, 2 })
                cases.push_back ({ block, linear, os });

        std::vector<Costs> costs (cases.size());
        std::vector<std::thread> threads;
        for (size_t k = 0; k < cases.size(); ++k)
            threads.emplace_back ([&, k] { costs[k] = play (cases[k]); });
        for (auto& t : threads)
            t.join();

        const double duration = 1000.0 * block / rate;
        for (size_t k = 0; k < cases.size(); ++k)
        {
            const auto& c = cases[k];
            const auto& r = costs[k];
            const bool goal = c.linear && block >= 64;
            std::printf ("%6d %-8s %2dx %9.3f %9.4f %9.3f %9.3f %9.3f %8d %9.3f  %5.2f%s\n", block, c.linear ? "Linear" : "Natural", 1 << c.os,
                         duration, r.mean, r.p99, r.p999, r.largest, r.overBudget, r.machine, r.largest / duration,
                         goal ? (r.largest <= 0.5 * duration ? "  met (<= 0.5)" : "  MISSED (<= 0.5)") : "");
            std::fflush (stdout);
        }
    }
}
}
