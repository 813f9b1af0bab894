#pragma once

#include "processor/QuarelProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench
{
// CPU time of this thread, so that other work on the machine does not count.
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** A value in kB from /proc/self/status ("VmHWM", "VmRSS"). */
inline long statusKb (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (key + ":", 0) == 0)
            return std::stol (line.substr (key.size() + 1));
    return -1;
}

// Constant arithmetic of a given cost in this thread's CPU time: what the machine itself adds to work that
// does not change (preemption by a hypervisor shows as the thread's own time).
class ConstantWork
{
public:
    ConstantWork()
    {
        constexpr int probe = 1 << 22;
        const double start = threadCpuMs();
        work (probe);
        stepsPerMs = probe / std::max (1.0e-6, threadCpuMs() - start);
    }

    /** Runs work that costs ms on a quiet machine; returns the thread CPU ms it took. */
    double run (double ms)
    {
        const double begin = threadCpuMs();
        work (std::max (1, (int) (ms * stepsPerMs)));
        return threadCpuMs() - begin;
    }

private:
    void work (int n)
    {
        double x = 0.0;
        for (int i = 0; i < n; ++i)
            x += std::sqrt ((double) i);
        sink = sink + x;
    }

    double stepsPerMs = 0.0;
    volatile double sink = 0.0;
};

// The worst a constant piece of arithmetic of the given mean cost takes over as many runs.
inline double machineWorstMs (double meanMs, size_t runs)
{
    ConstantWork work;
    double worst = 0.0;
    for (size_t r = 0; r < runs; ++r)
        worst = std::max (worst, work.run (meanMs));
    return worst;
}

inline void set (QuarelProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A processor as the automation benches play it: free frequency steps (every move of a frequency reaches the EQ),
// the given phase and oversampling, real-time or offline.
inline void prepareForAutomation (QuarelProcessor& p, double rate, int block, bool linear, int os, bool offline)
{
    set (p, "step", 2.0f);
    set (p, "phase", linear ? 1.0f : 0.0f);
    set (p, "os", (float) os);
    p.setNonRealtime (offline);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

// White noise at -12 dBFS peak on every channel.
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
}

// Blocks at real-time pace, as a host's audio device asks for them: sleeps until block b's time is over.
class BlockPace
{
public:
    BlockPace (double rate, int block) : microsecondsPerBlock (block * 1.0e6 / rate) {}

    void waitAfter (int b) const
    {
        std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) ((b + 1) * microsecondsPerBlock)));
    }

private:
    double microsecondsPerBlock;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// A host's automation, as JUCE's plug-in wrappers pass it on the audio thread.
inline void automate (QuarelProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    const float value = parameter->convertTo0to1 (plainValue);
    parameter->setValue (value);
    parameter->sendValueChangedMessageToListeners (value);
}

// Four bands' settings moving at once, each a slow sine of its own period.
inline void moveBands (QuarelProcessor& p, double t)
{
    const auto wave = [t] (double period) { return (float) std::sin (2.0 * M_PI * t / period); };
    automate (p, "a1Gain", 6.0f * wave (3.1));
    automate (p, "a2Freq", 500.0f * std::pow (2.0f, wave (4.3)));
    automate (p, "a3Gain", 5.0f * wave (2.3));
    automate (p, "a4Bw", 5.0f + 4.0f * wave (5.7));
}

/** One case of the automated block-cost measures: host block, rate, phase and oversampling. */
struct AutomationCase
{
    int block;
    double rate;
    bool linear;
    int os;
    double duration() const { return 1000.0 * block / rate; }
};

/** Both phases at OS 1x and 4x for one host block and rate. */
inline std::vector<AutomationCase> automationCases (int block, double rate)
{
    std::vector<AutomationCase> cases;
    for (const bool linear : { false, true })
        for (const int os : { 0, 2 })
            cases.push_back ({ block, rate, linear, os });
    return cases;
}

// Per-block costs (ms) summed up against a block's duration.
struct Costs
{
    double mean = 0.0, p99 = 0.0, p999 = 0.0, largest = 0.0;
    int overBudget = 0; // blocks above half the block's duration
};

inline Costs summarise (std::vector<double> costs, double blockMs)
{
    Costs result;
    if (costs.empty())
        return result;
    for (double x : costs)
    {
        result.mean += x / (double) costs.size();
        result.overBudget += x > 0.5 * blockMs ? 1 : 0;
    }
    std::sort (costs.begin(), costs.end());
    const auto at = [&costs] (double q) { return costs[(size_t) (q * (double) (costs.size() - 1))]; };
    result.p99 = at (0.99);
    result.p999 = at (0.999);
    result.largest = costs.back();
    return result;
}
}
