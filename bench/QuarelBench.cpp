// quarel-bench: what the plug-in costs, measured through the real processor on one thread.
//
// Every row is CPU time of the audio thread (the thread's own clock, so other threads and scheduling do
// not count) per second of stereo audio at the host rate, as ms/s and as a real-time factor (seconds of
// audio per second of one core); the best of several runs. Background threads (the FIR builder, the
// convolution loaders) run as in a host and are not counted. Then the worst single block of the Linear
// default at 48 kHz / 128, the kernel build time and the EQ MATCH fit time.
//
// Last, the message thread's cost of the preset browser's rows with 0, 100 and 1000 user presets, and of
// the browser itself (refresh and paint at 1180 x 560) with 1000 user presets; and a ten-minute 192 kHz
// reference file dropped on the editor (wall time, peak memory, message-thread stalls; see DropBench.cpp).
//
// "quarel-bench <section>" runs one section alone, e.g. for a profiler; "quarel-bench --help" lists them.
#include "BenchSupport.h"
#include "BlockCostBench.h"
#include "ConvolutionBench.h"
#include "DocumentsBench.h"
#include "DropBench.h"
#include "RealtimeBench.h"
#include "RideBench.h"
#include "SettingsBench.h"
#include "dsp/linear/FirBuilder.h"
#include "dsp/stages/HalfBandOversampler.h"
#include "dsp/match/MatchAnalyser.h"
#include "dsp/match/MatchFit.h"
#include "ostival/ui/PresetCallbacks.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/PresetRows.h"
#include "presets/ValueRule.h"
#include "vesk/settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
using bench::set;
using bench::threadCpuMs;

double wallMs() { return juce::Time::getMillisecondCounterHiRes(); }

double designRateFor (double hostRate) { return hostRate < 88000.0 ? 2.0 * hostRate : hostRate; }
int firLengthFor (double hostRate) { return designRateFor (hostRate) > 100000.0 ? 32768 : 16384; }

using Setup = std::function<void (QuarelProcessor&)>;

// The plug-in as it loads: drive 3, iron Iron, 1x, Natural, every band at 0 dB.
void defaults (QuarelProcessor&) {}

void bells (QuarelProcessor& p, const char* channel)
{
    const juce::String c (channel);
    const float freqs[] = { 100.0f, 500.0f, 2000.0f, 8000.0f };
    const float gains[] = { 4.0f, -3.0f, 3.0f, -4.0f };
    set (p, "step", 2.0f);   // free, so that the frequencies are the ones asked for
    for (int b = 0; b < 4; ++b)
    {
        const auto band = c + juce::String (b + 1);
        set (p, band + "Shelf", 0.0f);
        set (p, band + "Freq", freqs[b]);
        set (p, band + "Gain", gains[b]);
    }
}

// Four bells on channel A, Link, drive 0, iron Clean, 1x, Natural.
void fourBells (QuarelProcessor& p)
{
    bells (p, "a");
    set (p, "drive", 0.0f);
    set (p, "iron", 0.0f);
}

// Four active bands on both channels in M/S, default drive and iron.
void fourBandsMidSide (QuarelProcessor& p)
{
    set (p, "mode", 2.0f);
    bells (p, "a");
    bells (p, "b");
}

// Drive 0, iron Clean, every band flat: the cost of the frame and the network alone.
void neutral (QuarelProcessor& p)
{
    set (p, "drive", 0.0f);
    set (p, "iron", 0.0f);
}

Setup with (Setup base, std::vector<std::pair<const char*, float>> extra)
{
    return [base, extra] (QuarelProcessor& p) {
        base (p);
        for (auto& [id, value] : extra)
            set (p, id, value);
    };
}

class Rig
{
public:
    Rig (const Setup& setup, double hostRate, int blockSize) : rate (hostRate), block (blockSize)
    {
        setup (processor);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        // Settle: ramps, the first kernel, the oversampler's switch.
        for (int i = 0; i < (int) (0.3 * rate / block); ++i)
            process();
        juce::Thread::sleep (200);
    }

    // Best of several runs of a few seconds of audio.
    double steadyMsPerSecond() { return bestMsPerSecond ({}); }

    // The presence band's gain automated on every block, never far enough for a bank crossfade of
    // its own: it glides and is redesigned all the time.
    double msPerSecondWhileABandGlides()
    {
        return bestMsPerSecond ([this] (int b) { set (processor, "a3Gain", 3.0f + 2.0f * (float) std::sin (0.05 * b)); });
    }

    // A band change starts a new kernel; once it is built and taken, the blocks that follow run two
    // convolution engines: the new kernel's warm-up (its length plus two sub-blocks) and the 20 ms
    // crossfade. The best of several such windows.
    double msPerSecondWhileNewKernelComesIn()
    {
        const int blocks = std::max (1, (int) ((firLengthFor (rate) / designRateFor (rate) + 0.02) * rate / block));
        double best = 1.0e9;
        for (int r = 0; r < 12; ++r)
        {
            set (processor, "a3Gain", (r % 2) != 0 ? 3.0f : 5.0f);
            process();                  // publishes the request
            juce::Thread::sleep (150);  // the builder designs the kernel
            process();                  // takes it into the idle engine
            juce::Thread::sleep (60);   // the engine's loader installs it
            const double start = threadCpuMs();
            for (int b = 0; b < blocks; ++b)
                process();
            best = std::min (best, (threadCpuMs() - start) * rate / ((double) blocks * block));
            for (int b = 0; b < 8; ++b)
                process();
        }
        return best;
    }

    struct BlockCosts
    {
        double worstMs, meanMs, p999Ms;
    };

    // Every block's CPU time over many band changes, each followed by its kernel rebuild and crossfade,
    // paced so that the builder thread keeps up as in a real-time session.
    BlockCosts blockCostsUnderChanges (int changes)
    {
        std::vector<double> costs;
        const int blocksPerChange = (int) (0.5 * rate / block);
        for (int c = 0; c < changes; ++c)
        {
            set (processor, c % 3 == 0 ? "a2Gain" : (c % 3 == 1 ? "a3Freq" : "a1Bw"),
                 c % 3 == 0 ? (float) ((c % 7) - 3) : (c % 3 == 1 ? 1500.0f + 100.0f * (float) (c % 5) : (float) (c % 10)));
            for (int b = 0; b < blocksPerChange; ++b)
            {
                const double start = threadCpuMs();
                process();
                costs.push_back (threadCpuMs() - start);
                if (b % 4 == 0)
                    juce::Thread::sleep (1);
            }
        }
        std::sort (costs.begin(), costs.end());
        double sum = 0.0;
        for (double x : costs)
            sum += x;
        return { costs.back(), sum / (double) costs.size(), costs[(size_t) (0.999 * (double) (costs.size() - 1))] };
    }

private:
    double bestMsPerSecond (const std::function<void (int block)>& beforeBlock)
    {
        const int blocks = std::max (1, (int) (2.0 * rate / block));
        double best = 1.0e9;
        for (int r = 0; r < 5; ++r)
        {
            const double start = threadCpuMs();
            for (int b = 0; b < blocks; ++b)
            {
                if (beforeBlock)
                    beforeBlock (r * blocks + b);
                process();
            }
            best = std::min (best, (threadCpuMs() - start) * rate / ((double) blocks * block));
        }
        return best;
    }

    void process()
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
    }

    double rate;
    int block;
    QuarelProcessor processor;
    juce::AudioBuffer<float> input { 2, block }, buffer { 2, block };
    juce::MidiBuffer midi;
};

struct Goal
{
    double maxMsPerSecond;   // 0: none
    const char* note;
    double ratioTo = 0.0;    // a figure of the same run the row is also shown as a ratio of
};

void printHeader (const char* title)
{
    std::printf ("\n%s\n%-56s %8s %6s %9s %9s  %s\n", title, "case", "rate", "block", "ms/s", "x real", "goal");
}

void printRow (const std::string& label, double rate, int block, double msPerSecond, Goal goal = { 0.0, "" })
{
    std::string verdict = goal.note;
    if (goal.ratioTo > 0.0)
        verdict = juce::String (msPerSecond / goal.ratioTo, 2).toStdString() + "x, " + verdict;
    if (goal.maxMsPerSecond > 0.0)
        verdict = (msPerSecond <= goal.maxMsPerSecond ? "met (<= " : "MISSED (<= ") + juce::String (goal.maxMsPerSecond, 2).toStdString()
                  + (verdict.empty() ? std::string() : ": " + verdict) + ")";
    std::printf ("%-56s %7.1fk %6d %9.2f %9.0f  %s\n", label.c_str(), rate / 1000.0, block, msPerSecond, 1000.0 / msPerSecond,
                 verdict.c_str());
    std::fflush (stdout);
}

// The goals are ratios to figures of the same run, so that they hold on any machine.
void processorRows()
{
    printHeader ("Processor, CPU per second of stereo audio (best of 5 runs):");
    const auto row = [] (const std::string& label, const Setup& setup, double rate, int block, Goal goal = { 0.0, "" }) {
        Rig rig (setup, rate, block);
        const double ms = rig.steadyMsPerSecond();
        printRow (label, rate, block, ms, goal);
        return ms;
    };

    const double defaultNatural = row ("Default (drive 3, Iron, 1x, Natural)", defaults, 48000.0, 512);
    const double bellsNatural = row ("Four bells (Link, drive 0, Clean, 1x, Natural)", fourBells, 48000.0, 512);
    row ("Four bells, Linear phase", with (fourBells, { { "phase", 1.0f } }), 48000.0, 512,
         { 2.5 * bellsNatural, "2.5x four bells natural", bellsNatural });
    {
        Rig change (with (fourBells, { { "phase", 1.0f } }), 48000.0, 512);
        printRow ("Four bells, Linear phase, one kernel change", 48000.0, 512, change.msPerSecondWhileNewKernelComesIn(),
                  { 3.5 * bellsNatural, "3.5x four bells natural", bellsNatural });
    }
    row ("Four bands on both channels, M/S", fourBandsMidSide, 48000.0, 512);
    row ("Default, 2x", with (defaults, { { "os", 1.0f } }), 48000.0, 512);
    row ("Default, 4x", with (defaults, { { "os", 2.0f } }), 48000.0, 512, { 6.0 * defaultNatural, "6x default 1x" });
    row ("Default, Linear phase", with (defaults, { { "phase", 1.0f } }), 48000.0, 512);
    for (int block : { 32, 128, 512, 2048 })
        row ("Default, host block " + std::to_string (block), defaults, 48000.0, block);
    for (int block : { 32, 128, 512, 2048 })
        row ("Default, Linear phase, host block " + std::to_string (block), with (defaults, { { "phase", 1.0f } }), 48000.0, block);

    Rig worst (with (defaults, { { "phase", 1.0f }, { "os", 2.0f } }), 192000.0, 512);
    printRow ("Worst case: 192 kHz, 4x, Linear, kernel crossfade", 192000.0, 512, worst.msPerSecondWhileNewKernelComesIn(),
              { 27.0 * bellsNatural, "27x four bells natural" });
}

// The natural-phase goals: the frame alone (every band flat, drive 0, Clean: oversampler, meters,
// delays) in absolute terms, and four bells against the other maker's equaliser that users compare it
// with (Calf Equalizer 8 Band with the same four bells: 2.10 ms/s on the machine these goals were set on).
void naturalRows()
{
    constexpr double calfEightBandMs = 2.10;
    printHeader ("Natural phase, CPU per second of stereo audio (best of 5 runs):");
    for (int block : { 512, 64 })
    {
        Rig frame (neutral, 48000.0, block);
        printRow ("Frame alone (drive 0, Clean, every band flat)", 48000.0, block, frame.steadyMsPerSecond(),
                  { block == 512 ? 0.6 : 0.0, "" });
        Rig bands (fourBells, 48000.0, block);
        printRow ("Four bells (Link, drive 0, Clean, 1x, Natural)", 48000.0, block, bands.steadyMsPerSecond(),
                  { block == 512 ? 0.8 * calfEightBandMs : 0.0, "0.8x Calf Equalizer 8 Band" });
        printRow ("Four bells, one gain automated on every block", 48000.0, block, bands.msPerSecondWhileABandGlides());
    }
}

// Natural against Linear with one engine playing and with two while a new kernel comes in, per rate.
void linearRows()
{
    printHeader ("Linear phase per rate, four bells on both channels (L/R), drive 0, Clean:");
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int os : { 0, 2 })
        {
            if (os == 2 && rate != 192000.0)
                continue;
            const auto base = with (fourBandsMidSide, { { "mode", 1.0f }, { "drive", 0.0f }, { "iron", 0.0f }, { "os", (float) os } });
            const auto suffix = std::string (", ") + std::to_string (1 << os) + "x";
            Rig natural (base, rate, 512);
            printRow ("Natural" + suffix, rate, 512, natural.steadyMsPerSecond());
            Rig linear (with (base, { { "phase", 1.0f } }), rate, 512);
            printRow ("Linear, one engine" + suffix, rate, 512, linear.steadyMsPerSecond());
            printRow ("Linear, new kernel warming up and crossfading" + suffix, rate, 512, linear.msPerSecondWhileNewKernelComesIn());
        }
    }
}

void worstBlockRow()
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    constexpr int changes = 24;
    Rig rig (with (defaults, { { "phase", 1.0f } }), rate, block);
    const auto costs = rig.blockCostsUnderChanges (changes);
    const double budget = 1000.0 * block / rate;
    const size_t blocks = (size_t) changes * (size_t) (0.5 * rate / block);
    const double machine = bench::machineWorstMs (costs.meanMs, blocks);
    std::printf ("\nWorst single block, Linear default, 48 kHz / 128 (%.3f ms of audio), over %d band changes with their kernel crossfades:\n",
                 budget, changes);
    std::printf ("  worst %.3f ms (%.1f %% of the block), 99.9th percentile %.3f ms (%.1f %%), mean %.4f ms\n", costs.worstMs,
                 100.0 * costs.worstMs / budget, costs.p999Ms, 100.0 * costs.p999Ms / budget, costs.meanMs);
    std::printf ("  this machine's own worst for constant work of the mean block's cost, as many times: %.3f ms (%.1f %%)\n",
                 machine, 100.0 * machine / budget);
    std::printf ("  goals: 99.9th percentile <= 20 %% of the block: %s; worst <= 1.5x the machine's own worst: %s\n",
                 costs.p999Ms <= 0.2 * budget ? "met" : "MISSED", costs.worstMs <= 1.5 * machine ? "met" : "MISSED");
}

double kernelBuildMs (double hostRate)
{
    quarel::FirBuilder builder;
    quarel::FirBuilder::Setup setup;
    setup.designRate = designRateFor (hostRate);
    setup.firLength = firLengthFor (hostRate);
    setup.hostRate = hostRate;
    builder.prepare (setup);

    quarel::FirRequest request;
    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 4; ++b)
            request.bands[ch][b] = { b, b == 0 || b == 3, 100.0 * std::pow (4.0, b), b % 2 == 0 ? 4.0 : -3.0, 5.0, -1 };
    request.hpf[0] = 2;
    request.lpf[1] = 3;
    request.linked = false;

    std::vector<float> kernel ((size_t) setup.firLength);
    double best = 1.0e9;
    for (int r = 0; r < 5; ++r)
    {
        const double start = wallMs();
        builder.buildKernel (request, 0, kernel.data());
        builder.buildKernel (request, 1, kernel.data());
        best = std::min (best, wallMs() - start);
    }
    return best;
}

void kernelBuildRows()
{
    std::printf ("\nKernel build, both channels, wall ms on the builder's thread (best of 5):\n");
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        std::printf ("  %6.1f kHz host, %5d taps: %8.2f ms\n", rate / 1000.0, firLengthFor (rate), kernelBuildMs (rate));
}

// A source with a 1/f tilt and a reference that is the source through a low cut, a mid dip and an air boost.
void matchFitRow()
{
    constexpr double rate = 48000.0;
    std::vector<double> source ((size_t) quarel::MatchAnalyser::numBins), reference (source.size());
    for (size_t j = 0; j < source.size(); ++j)
    {
        const double f = std::max (1.0, (double) j * rate / quarel::MatchAnalyser::frameSize);
        source[j] = 1.0 / f;
        const double lowCut = std::pow (f / 80.0, 4.0) / (1.0 + std::pow (f / 80.0, 4.0));
        const double dip = 1.0 - 0.5 * std::exp (-std::pow (std::log2 (f / 900.0), 2.0));
        const double air = 1.0 + 3.0 * f * f / (f * f + 9000.0 * 9000.0);
        reference[j] = source[j] * lowCut * dip * dip * air;
    }

    std::vector<double> times;
    quarel::MatchResult result;
    for (int r = 0; r < 5; ++r)
    {
        const double start = wallMs();
        result = quarel::fitMatchBands (reference, source, rate, 1.0);
        times.push_back (wallMs() - start);
    }
    std::sort (times.begin(), times.end());
    std::printf ("\nEQ MATCH fit, one channel at 48 kHz, wall ms on the match thread: best %.1f, median %.1f (5 runs, %zu centres)\n",
                 times.front(), times[times.size() / 2], result.centres.size());
    std::printf ("  weighted rms error %.2f dB before, %.2f dB after; hpf %d, lpf %d\n", result.initialRms, result.finalRms, result.hpf,
                 result.lpf);
    for (size_t i = 0; i < result.bands.size(); ++i)
    {
        const auto& b = result.bands[i];
        std::printf ("  band %zu: %s %s %+.1f dB, bw %.1f, %.0f Hz\n", i + 1, b.on ? "on " : "off", b.shelf ? "shelf" : "bell ", b.gainDb,
                     b.bw, b.freqHz);
    }
}

// Up and down through the engine's oversamplers against JUCE's of the same design: CPU ms per second
// of audio at 96 kHz in 128-sample blocks, with the drive stage's four channels or the EQ stage's two.
void oversamplerRows()
{
    constexpr double rate = 96000.0;
    constexpr int block = 128;
    std::printf ("\nOversampler up and down, ms per second at 96 kHz, blocks of 128 (best of 5):\n");
    for (const auto& [channels, factorLog2] : { std::pair<int, int> { 2, 1 }, { 4, 1 }, { 4, 2 } })
    {
        juce::AudioBuffer<float> buffer (channels, block);
        juce::Random random (3);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const auto time = [&] (auto& oversampler) {
            double best = 1.0e9;
            for (int r = 0; r < 5; ++r)
            {
                const double start = threadCpuMs();
                for (int b = 0; b < (int) rate / block; ++b)
                {
                    juce::dsp::AudioBlock<float> audio (buffer);
                    oversampler.processSamplesUp (audio);
                    oversampler.processSamplesDown (audio);
                }
                best = std::min (best, threadCpuMs() - start);
            }
            return best;
        };
        quarel::HalfBandOversampler ours (channels, factorLog2, block);
        juce::dsp::Oversampling<float> theirs ((size_t) channels, (size_t) factorLog2,
                                               juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        theirs.initProcessing ((size_t) block);
        const double a = time (ours), b = time (theirs);
        std::printf ("  %d channels, %dx: ours %6.2f, JUCE's %6.2f (%.1fx faster)\n", channels, 1 << factorLog2, a, b, b / a);
    }
}

// The main cases at every host rate: ms/s and the real-time factor.
void rateRows()
{
    const std::pair<const char*, Setup> cases[] = {
        { "Neutral (drive 0, Clean, flat)", neutral },
        { "Four bells, Link (drive 0, Clean)", fourBells },
        { "Four bands on both channels, M/S", fourBandsMidSide },
        { "Default, 1x", defaults },
        { "Default, 2x", with (defaults, { { "os", 1.0f } }) },
        { "Default, 4x", with (defaults, { { "os", 2.0f } }) },
    };
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    std::printf ("\nPer host rate, blocks of 512: ms/s (x real)\n%-38s", "case");
    for (double rate : rates)
        std::printf (" %18.1fk", rate / 1000.0);
    std::printf ("\n");
    for (const auto& [label, setup] : cases)
    {
        std::printf ("%-38s", label);
        for (double rate : rates)
        {
            Rig rig (setup, rate, 512);
            const double ms = rig.steadyMsPerSecond();
            std::printf (" %9.2f (%6.0fx)", ms, 1000.0 / ms);
            std::fflush (stdout);
        }
        std::printf ("\n");
    }
}

// Settings and presets in a folder of the benchmark's own, removed at the end.
struct PresetSandbox
{
    PresetSandbox()
    {
        folder.createDirectory();
        vesk::settings::setFolderOverride (folder);
        ostival::presets::presetsFolder().createDirectory();
    }
    ~PresetSandbox()
    {
        vesk::settings::setFolderOverride ({});
        folder.deleteRecursively();
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quarel-bench-presets-", "", false);
};

// A user preset as users save them: every value, a category, tags and a description.
ostival::presets::PresetRecord benchRecord (QuarelProcessor& processor)
{
    ostival::presets::PresetRecord record;
    record.meta.category = "Mixes";
    record.meta.tags = { "bench", "bus", "warm" };
    record.meta.description = "A saved setting with every value in it.";
    record.values = ostival::presets::captureValues (processor.parameters);
    return record;
}

// Every call of the browser's items reads the settings and parses every user file afresh.
void presetRowsRows()
{
    PresetSandbox sandbox;
    QuarelProcessor processor;
    auto record = benchRecord (processor);

    std::printf ("\nPreset browser rows, presetEntries + browserItems on the message thread, ms (5 runs; CPU leaves out\n"
                 "time spent waiting for a core or the disk):\n");
    int written = 0;
    for (int files : { 0, 100, 1000 })
    {
        for (; written < files; ++written)
        {
            record.name = "Bench preset " + juce::String (written);
            record.values.set ("drive", (double) (written % 11));
            ostival::presets::writePresetFile (ostival::presets::userPresetFile (record.name), record);
        }

        std::vector<double> times, cpuTimes;
        size_t rows = 0;
        for (int run = 0; run < 5; ++run)
        {
            const double start = wallMs();
            const double cpuStart = threadCpuMs();
            const auto items = ostival::presets::browserItems (ostival::presets::presetEntries (processor.parameters));
            cpuTimes.push_back (threadCpuMs() - cpuStart);
            times.push_back (wallMs() - start);
            rows = items.size();
        }
        std::sort (times.begin(), times.end());
        std::sort (cpuTimes.begin(), cpuTimes.end());
        std::printf ("  %4d user files (%4zu rows): wall best %7.1f, median %7.1f; CPU best %7.1f   goal < 100 at 1000 files\n",
                     files, rows, times.front(), times[times.size() / 2], cpuTimes.front());
    }
}

// The browser caches nothing: every paint rebuilds the current rows and each chip's count.
void presetBrowserRows()
{
    PresetSandbox sandbox;
    QuarelProcessor processor;
    auto record = benchRecord (processor);
    juce::StringArray favourites;
    for (int i = 0; i < 1000; ++i)
    {
        record.name = "Bench preset " + juce::String (i);
        ostival::presets::writePresetFile (ostival::presets::userPresetFile (record.name), record);
        if (i % 10 == 0)
            favourites.add ("U:" + record.name);
    }
    ostival::presets::setFavourites (favourites);

    vesk::PresetBrowser browser (ostival::ui::presetCallbacks (processor));
    browser.setSize (1180, 560);
    juce::Image image (juce::Image::ARGB, 1180, 560, true);

    const auto best = [] (const std::function<void()>& work, int runs)
    {
        std::vector<double> cpu;
        for (int run = 0; run < runs; ++run)
        {
            const double start = threadCpuMs();
            work();
            cpu.push_back (threadCpuMs() - start);
        }
        std::sort (cpu.begin(), cpu.end());
        return std::pair<double, double> (cpu.front(), cpu[cpu.size() / 2]);
    };

    std::printf ("\nPreset browser at 1180 x 560 with 1000 user presets (%zu rows), CPU ms, best / median:\n",
                 browser.getItems().size());
    const auto refresh = best ([&] { browser.refresh(); }, 5);
    std::printf ("  refresh (reads every file)      %7.2f / %7.2f\n", refresh.first, refresh.second);
    for (const char* chip : { "All", "User", "Favourites" })
    {
        browser.setFilter (chip);
        const auto own = best ([&] { juce::Graphics g (image); browser.paint (g); }, 20);
        const auto whole = best ([&] { juce::Graphics g (image); browser.paintEntireComponent (g, true); }, 20);
        std::printf ("  paint, chip %-10s  own %5.2f / %5.2f, with keys and field %5.2f / %5.2f   goal < 8\n", chip,
                     own.first, own.second, whole.first, whole.second);
    }
}
}

namespace
{
struct Section
{
    const char* name;
    const char* about;
    void (*run)();
    // A section that takes its seconds of audio per case from the command line; run otherwise.
    void (*runFor)(double seconds) = nullptr;
};

constexpr double realtimeSeconds = 5.0;

const Section sections[] = {
    { "processor", "real-time factors per mode, oversampling, phase and block size", processorRows },
    { "natural", "the natural-phase goals: the frame alone and four bells", naturalRows },
    { "rates", "every host rate", rateRows },
    { "linear", "linear phase per rate", linearRows },
    { "convolution", "the linear-phase convolution alone per partition plan", bench::convolutionPlanRows },
    { "block", "the worst block of the linear default at 48 kHz / 128", worstBlockRow },
    { "automation", "each block's CPU with four band settings automated, per host block 32 to 128, phase and 1x / 4x, live and repeatable (5 min)", bench::automatedBlockRows },
    { "realtime", "the real-time path at real-time pace, one case at a time, NATURAL and LINEAR in alternation: each block's CPU and the linear-phase events in every slow block, per host block 32 to 128, 48 and 96 kHz, 1x / 4x (6 min; a number after it: seconds per run)",
      [] { bench::realtimeBlockRows (realtimeSeconds); }, bench::realtimeBlockRows },
    { "kernel", "linear-phase kernel build time", kernelBuildRows },
    { "ride", "a band ridden in linear phase: kernels per second and the builder's CPU", bench::linearRideRows },
    { "session", "600 s of linear phase with automation: resident memory", bench::linearSessionRows },
    { "oversampler", "the oversamplers against JUCE's", oversamplerRows },
    { "match", "EQ MATCH fit time", matchFitRow },
    { "presets", "preset browser rows with 0, 100 and 1000 user presets", presetRowsRows },
    { "browser", "preset browser refresh and paint with 1000 user presets", presetBrowserRows },
    { "drop", "a 10-minute 192 kHz reference file dropped on the editor: time, memory, message-thread stalls", bench::referenceDropRows },
    { "settings", "writer processes on one settings folder: entries kept, the longest message-thread wait", bench::settingsRows },
    { "documents", "host states, preset and settings files built to cost a reader time: taken or refused, how fast", bench::outsideDocumentRows },
};

void printUsage (std::FILE* to)
{
    std::fprintf (to, "usage: quarel-bench [section [seconds]]\n\nWithout a section every section runs (several minutes; automation alone takes about 5,\n"
                      "realtime about 6). Sections:\n");
    for (const auto& s : sections)
        std::fprintf (to, "  %-10s %s\n", s.name, s.about);
}
}

int main (int argc, char** argv)
{
    const std::string only = argc > 1 ? std::string (argv[1]) : std::string();
    if (only == bench::settingsWriterMode)
        return bench::settingsWriterMain (argc, argv);
    if (only == "--help" || only == "-h" || only == "help")
    {
        printUsage (stdout);
        return 0;
    }
    const auto* section = std::find_if (std::begin (sections), std::end (sections), [&] (const Section& s) { return only == s.name; });
    const bool known = section != std::end (sections);
    const double seconds = argc == 3 ? std::atof (argv[2]) : 0.0;
    const bool secondsTaken = argc == 3 && known && section->runFor != nullptr && seconds > 0.0;
    if (argc > 3 || (argc == 3 && ! secondsTaken) || (! only.empty() && ! known))
    {
        std::fprintf (stderr, "quarel-bench: unknown section '%s'\n", argc > 2 ? argv[2] : only.c_str());
        printUsage (stderr);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("QUAREL EQ %s benchmark\n", QUAREL_VERSION_STRING);
    if (secondsTaken)
    {
        section->runFor (seconds);
        return 0;
    }
    for (const auto& s : sections)
        if (only.empty() || only == s.name)
            s.run();
    return 0;
}
