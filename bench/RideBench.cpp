/*
 * Measures the linear-phase engine while the Low band's gain is ridden as a triangle between -8
 * and +8 dB, with new settings passed on every block. linearRideRows plays five seconds at each
 * rate at the wall clock's pace. It reports kernels built and loaded per second of audio, and the
 * CPU time of the threads named "QUAREL FIR", read from /proc before and after the run.
 * linearSessionRows renders 600 s offline at 48 kHz and prints resident memory every 60 s, with
 * its growth since the 60 s reading.
 */
#include "RideBench.h"

#include "BenchSupport.h"
#include "dsp/Engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace bench
{
namespace
{
    constexpr int blockSize = 512;

    // CPU ms of this process's threads of the given name, from /proc.
    double namedThreadsCpuMs (const std::string& name)
    {
        double ms = 0.0;
        // Milliseconds per clock tick: at 100 ticks per second, one tick is 10 ms.
        const double tick = 1000.0 / (double) sysconf (_SC_CLK_TCK);
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != juce::String (name))
                continue;
            // Fields after the parenthesised name: state is the 3rd field, utime the 14th and stime the 15th.
            const auto stat = task.getChildFile ("stat").loadFileAsString();
            // Splitting after the last ")" keeps a name with spaces or parentheses from shifting
            // the fields. Token 0 is then the state, so utime and stime sit at indices 11 and 12.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            // A stat line too short to hold both times adds nothing.
            if (fields.size() > 12)
                ms += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) * tick;
        }
        return ms;
    }

    EngineSettings linearSettings (double lowGainDb)
    {
        EngineSettings s;
        s.linearPhase = true;
        s.bands[0][0].freqHz = 60.0f;
        s.bands[0][0].gainDb = (float) lowGainDb;
        return s;
    }

    void fill (juce::AudioBuffer<float>& block, long first, double rate)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const double t = (double) (first + i) / rate;
            const auto x = (float) (0.25 * std::sin (2.0 * M_PI * 60.0 * t) + 0.25 * std::sin (2.0 * M_PI * 1000.0 * t));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
    }

    // The Low gain between -8 and +8 dB, a triangle of period seconds.
    double ridden (double t, double period)
    {
        const double x = std::fmod (t, period) / period;
        // With a period of 10 s: at t = 2.5 s, x = 0.25 and the gain is 0 dB; at 5 s, x = 0.5 and
        // it is +8 dB; at 7.5 s it is back to 0 dB.
        return -8.0 + 16.0 * (x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x);
    }
}

void linearRideRows()
{
    std::printf ("\nLinear phase, the Low gain ridden -8 to +8 dB and back every 10 s, changed every block, real-time pace, 5 s:\n");
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        quarel::Engine engine;
        const auto start = linearSettings (-8.0);
        engine.prepare (rate, blockSize, &start);
        juce::AudioBuffer<float> block (2, blockSize);
        // Truncated to whole blocks: at 48 kHz this gives 468 blocks, 4.99 s. The rates printed
        // later divide by this played length, not by 5.
        const int blocks = (int) (5.0 * rate / blockSize);
        const double cpuBefore = namedThreadsCpuMs ("QUAREL FIR");
        const int builtBefore = engine.getKernelsBuilt(), loadedBefore = engine.getKernelsLoaded();
        const auto begin = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            fill (block, (long) b * blockSize, rate);
            engine.process (block, 2, linearSettings (ridden (b * blockSize / rate, 10.0)));
            // Each deadline is measured from the start, so oversleeping one block does not push
            // back the ones after it.
            std::this_thread::sleep_until (begin + std::chrono::microseconds ((long long) ((b + 1) * blockSize * 1.0e6 / rate)));
        }
        const double seconds = blocks * blockSize / rate;
        const double cpuMs = namedThreadsCpuMs ("QUAREL FIR") - cpuBefore;
        // Builder ms per second of audio, divided by 1000 ms and multiplied by 100 %, is the share
        // of one core.
        std::printf ("  %6.1f kHz: %5.1f kernels built and %5.1f played per second of audio; builder CPU %6.1f ms per second (%.1f %% of one core)\n",
                     rate / 1000.0, (engine.getKernelsBuilt() - builtBefore) / seconds, (engine.getKernelsLoaded() - loadedBefore) / seconds,
                     cpuMs / seconds, cpuMs / seconds / 10.0);
    }
}

void linearSessionRows()
{
    constexpr double rate = 48000.0;
    std::printf ("\nLinear phase at 48 kHz for 600 s of audio with the Low gain ridden (offline render), resident memory:\n");
    quarel::Engine engine;
    // The loop below has no pacing, so blocks run back to back as an offline render.
    engine.setNonRealtime (true);
    const auto start = linearSettings (-8.0);
    engine.prepare (rate, blockSize, &start);
    juce::AudioBuffer<float> block (2, blockSize);
    long at60 = 0;
    for (int b = 0, second = 0; second < 600; ++b)
    {
        fill (block, (long) b * blockSize, rate);
        engine.process (block, 2, linearSettings (ridden (b * blockSize / rate, 10.0)));
        // The loop skips blocks that end within the current whole second. At 48 kHz, block 93 ends
        // at 1.003 s, so second becomes 1.
        if ((int) ((b + 1) * blockSize / rate) == second)
            continue;
        second = (int) ((b + 1) * blockSize / rate);
        if (second % 60 != 0)
            continue;
        const long kb = statusKb ("VmRSS");
        // Only the 60 s reading is kept as the baseline; later rows divide growth by the seconds
        // since then.
        at60 = second == 60 ? kb : at60;
        std::printf ("  %3d s: VmRSS %ld kB, %d kernels built%s\n", second, kb, engine.getKernelsBuilt(),
                     second > 60 ? juce::String::formatted (", %+.2f kB per second of audio since 60 s", (double) (kb - at60) / (second - 60)).toRawUTF8() : "");
    }
}
}
