// Prints the CPU cost of linear phase: the real processor per second of stereo audio (ms/s) in
// natural phase, in linear phase with one convolution engine playing, and while a new kernel warms
// up and crossfades in (two engines), per host rate; the worst case (192 kHz, 4x); and the time the
// FIR builder takes for one kernel pair.
#include "dsp/FirBuilder.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
using bench::set;
using bench::threadCpuMs;

constexpr int blockSize = 512;
constexpr int runs = 5;

double wallMs() { return juce::Time::getMillisecondCounterHiRes(); }

void fourBands (QuarelProcessor& p)
{
    set (p, "mode", 1.0f);
    for (const char* c : { "a", "b" })
    {
        const juce::String ch (c);
        set (p, ch + "1Gain", 4.0f);
        set (p, ch + "2Gain", -3.0f);
        set (p, ch + "3Gain", 3.0f);
        set (p, ch + "4Gain", -4.0f);
    }
    set (p, "hpfA", 2.0f);
}

struct Rig
{
    QuarelProcessor processor;
    juce::AudioBuffer<float> input { 2, blockSize }, buffer { 2, blockSize };
    juce::MidiBuffer midi;
    double rate;

    Rig (double hostRate, int os, bool linear) : rate (hostRate)
    {
        set (processor, "drive", 0.0f);
        set (processor, "iron", 0.0f);
        set (processor, "os", (float) os);
        set (processor, "phase", linear ? 1.0f : 0.0f);
        fourBands (processor);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    }

    void block()
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
    }

    // CPU ms per second of audio over the given number of blocks.
    double measure (int blocks)
    {
        const double start = threadCpuMs();
        for (int b = 0; b < blocks; ++b)
            block();
        return (threadCpuMs() - start) * rate / ((double) blocks * blockSize);
    }

    double steady()
    {
        const int blocks = (int) (5.0 * rate / blockSize);
        double best = 1.0e9;
        for (int r = 0; r < runs; ++r)
            best = std::min (best, measure (blocks));
        return best;
    }

    // A band change starts a new kernel; once it is built and loaded, the blocks that follow run two
    // engines: the warm-up (kernel length plus two sub-blocks) and the 20 ms crossfade.
    double whileNewKernelComesIn()
    {
        const double designRate = rate < 88000.0 ? 2.0 * rate : rate;
        const int firLength = designRate > 100000.0 ? 32768 : 16384;
        const int blocks = (int) ((firLength / designRate + 0.02) * rate / blockSize);
        double best = 1.0e9;
        for (int r = 0; r < 4 * runs; ++r)
        {
            set (processor, "a3Gain", (r % 2) != 0 ? 3.0f : 5.0f);
            block();                    // publishes the request
            juce::Thread::sleep (150);  // the builder designs the kernel
            block();                    // takes it into the idle engine
            juce::Thread::sleep (60);   // the engine's loader installs it
            best = std::min (best, measure (blocks));
            for (int b = 0; b < 8; ++b)
                block();
        }
        return best;
    }
};

double kernelBuildMs (double hostRate)
{
    const double designRate = hostRate < 88000.0 ? 2.0 * hostRate : hostRate;
    quarel::FirBuilder builder;
    quarel::FirBuilder::Setup setup;
    setup.designRate = designRate;
    setup.firLength = designRate > 100000.0 ? 32768 : 16384;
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
    for (int r = 0; r < runs; ++r)
    {
        const double start = wallMs();
        builder.buildKernel (request, 0, kernel.data());
        builder.buildKernel (request, 1, kernel.data());
        best = std::min (best, wallMs() - start);
    }
    return best;
}
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Linear phase, four bands per channel (L/R), HPF on A, drive 0, iron Clean, host blocks of %d\n", blockSize);
    std::printf ("CPU ms per second of stereo audio (best of several runs):\n");
    std::printf ("%10s %4s %10s %12s %14s\n", "rate", "os", "natural", "linear (1)", "new kernel (2)");
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int os : { 0, 2 })
        {
            if (os == 2 && rate != 192000.0)
                continue;
            Rig natural (rate, os, false), linear (rate, os, true);
            std::printf ("%10.0f %3dx %10.2f %12.2f %14.2f\n", rate, 1 << os, natural.steady(), linear.steady(), linear.whileNewKernelComesIn());
        }
    }

    std::printf ("\nKernel pair build time (both channels), wall ms:\n");
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        std::printf ("%10.0f Hz host (%d taps): %.2f\n", rate, (rate < 88000.0 ? 2.0 * rate : rate) > 100000.0 ? 32768 : 16384, kernelBuildMs (rate));
    return 0;
}
