// Prints the CPU time the real processor spends per second of stereo audio (ms/s), per host rate,
// with drive 0, iron Clean and 1x: for neutral settings, four bells on both channels linked, and four bands per channel in M/S;
// then the default colour (drive 3, iron Iron) at 1x, 2x and 4x, also as real-time factors.
#include "BenchSupport.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
using bench::set;
using bench::threadCpuMs;

constexpr int blockSize = 512;
constexpr double secondsPerRun = 4.0;
constexpr int runs = 15;

// Each parameter id is the prefix plus a suffix, so "a1" sets a1On, a1Shelf, a1Gain, a1Freq and
// a1Bw. The band is switched on, and it is a bell unless shelf is true.
void setBand (QuarelProcessor& p, const char* prefix, float gainDb, float hz, float bw = 5.0f, bool shelf = false)
{
    set (p, juce::String (prefix) + "On", 1.0f);
    set (p, juce::String (prefix) + "Shelf", shelf ? 1.0f : 0.0f);
    set (p, juce::String (prefix) + "Gain", gainDb);
    set (p, juce::String (prefix) + "Freq", hz);
    set (p, juce::String (prefix) + "Bw", bw);
}

// The channel letter picks the band prefixes: 'a' gives bands a1 to a4, at 100, 500, 2000 and 8000
// Hz with +4, -3, +3 and -4 dB, each a bell of bandwidth 5.
void fourBells (QuarelProcessor& p, char channel)
{
    const juce::String c (juce::String::charToString (channel));
    setBand (p, (c + "1").toRawUTF8(), 4.0f, 100.0f);
    setBand (p, (c + "2").toRawUTF8(), -3.0f, 500.0f);
    setBand (p, (c + "3").toRawUTF8(), 3.0f, 2000.0f);
    setBand (p, (c + "4").toRawUTF8(), -4.0f, 8000.0f);
}

// The processor's default drive and iron, at an oversampling choice.
void defaultColour (QuarelProcessor& p, int os)
{
    set (p, "drive", 3.0f);
    set (p, "iron", 1.0f);
    set (p, "os", (float) os);
}

struct Setting
{
    const char* name;
    std::function<void (QuarelProcessor&)> apply;
};

// Every call builds a fresh processor, so one case's state never carries into the next. The
// neutral drive, iron and os are set before setting.apply, so a setting can override them.
// prepareToPlay comes last, after every parameter is in place.
double msPerSecond (double rate, const Setting& setting)
{
    QuarelProcessor processor;
    set (processor, "step", 2.0f);
    set (processor, "drive", 0.0f);
    set (processor, "iron", 0.0f);
    set (processor, "os", 0.0f);
    setting.apply (processor);
    processor.prepareToPlay (rate, blockSize);

    juce::Random random (1);
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    juce::MidiBuffer midi;
    // The count truncates, so the audio timed can fall short of secondsPerRun. At 44.1 kHz, 4 *
    // 44100 / 512 = 344.5 becomes 344 blocks, or 3.994 s.
    const int blocks = (int) (secondsPerRun * rate / blockSize);
    double best = 1.0e9;
    for (int run = 0; run < runs; ++run)
    {
        const double start = threadCpuMs();
        for (int b = 0; b < blocks; ++b)
        {
            // Each block starts from the same noise rather than from the previous block's output,
            // so every block does identical work.
            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);
        }
        const double ms = threadCpuMs() - start;
        // The run's CPU time is divided by the seconds of audio actually processed, not by
        // secondsPerRun. The lowest of the 15 runs is kept, so a run slowed by other work does not
        // count.
        best = std::min (best, ms / (blocks * (double) blockSize / rate));
    }
    return best;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // The order here is the index the command line takes, and firstColourRow depends on it.
    const std::vector<Setting> settings = {
        { "neutral", [] (QuarelProcessor&) {} },
        { "four bells, Link", [] (QuarelProcessor& p) { fourBells (p, 'a'); } },
        { "four bands per channel, M/S", [] (QuarelProcessor& p) {
              set (p, "mode", 2.0f);
              fourBells (p, 'a');
              setBand (p, "b1", -2.0f, 60.0f, 3.0f, true);
              setBand (p, "b2", 2.5f, 800.0f, 6.0f);
              setBand (p, "b3", -3.5f, 3300.0f, 4.0f);
              setBand (p, "b4", 5.0f, 12000.0f, 7.0f, true);
          } },
        { "default colour, 1x", [] (QuarelProcessor& p) { defaultColour (p, 0); } },
        { "default colour, 2x", [] (QuarelProcessor& p) { defaultColour (p, 1); } },
        { "default colour, 4x", [] (QuarelProcessor& p) { defaultColour (p, 2); } },
    };
    // The first three settings form the table printed at three rates; the rows from this index on
    // are the colour rows.
    constexpr size_t firstColourRow = 3;

    // "quarel-engine-bench <setting index> <rate>" measures one case alone, for a profiler.
    if (argc == 3)
    {
        // The index is clamped to the list, so an index past the end measures the last setting. A
        // non-number reads as 0.
        const auto index = (size_t) juce::jlimit (0, (int) settings.size() - 1, std::atoi (argv[1]));
        std::printf ("%s at %s Hz: %.3f ms/s\n", settings[index].name, argv[2], msPerSecond (std::atof (argv[2]), settings[index]));
        return 0;
    }

    std::printf ("CPU ms per second of stereo audio, %d-sample blocks (best of %d runs of %.0f s)\n", blockSize, runs, secondsPerRun);
    std::printf ("%-30s %10s %10s %10s\n", "setting", "44.1 kHz", "48 kHz", "96 kHz");
    for (size_t i = 0; i < firstColourRow; ++i)
    {
        std::printf ("%-30s", settings[i].name);
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            std::printf (" %10.3f", msPerSecond (rate, settings[i]));
        std::printf ("\n");
    }

    // The real-time factor is seconds of audio per second of CPU: 1000 / (ms/s).
    std::printf ("\nDrive 3, iron Iron, bands flat: ms/s and real-time factor\n");
    std::printf ("%-30s %10s %10s %10s %10s\n", "setting", "48 kHz", "x RT", "96 kHz", "x RT");
    for (size_t i = firstColourRow; i < settings.size(); ++i)
    {
        std::printf ("%-30s", settings[i].name);
        for (const double rate : { 48000.0, 96000.0 })
        {
            const double ms = msPerSecond (rate, settings[i]);
            // For example, 2 ms of CPU per second of audio prints a factor of 500.
            std::printf (" %10.3f %10.0f", ms, 1000.0 / ms);
        }
        std::printf ("\n");
    }
    return 0;
}
