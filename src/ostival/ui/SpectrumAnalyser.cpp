/*
 * Keeps a ring of the newest output samples and, once 1024 have arrived, turns the whole ring into
 * one windowed FFT frame whose per-bin dB levels are smoothed in place. path reads those levels as
 * a tilted line over a log frequency axis, each point taking the loudest bin it spans. Nothing on
 * screen changes except through analyseFrame, reached only from update or addSamples.
 */
#include "SpectrumAnalyser.h"

#include "processor/QuarelProcessor.h"

#include <cmath>

namespace ostival::ui
{
SpectrumAnalyser::SpectrumAnalyser()
    : ring (size, 0.0f), work (2 * size, 0.0f), window (size), feedScratch (feedCapacity, 0.0f), spectrumDb (numBins, floorDb)
{
    // Dividing by size rather than size - 1 makes the Hann window periodic, which is what
    // fullScaleMagnitude assumes.
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
}

void SpectrumAnalyser::update (QuarelProcessor& processor) noexcept
{
    const auto count = processor.readDisplay (feedScratch.data(), feedCapacity);
    addSamples (feedScratch.data(), count);
}

void SpectrumAnalyser::addSamples (const float* samples, int count) noexcept
{
    // A negative count reads as none, and a larger one is capped at feedCapacity.
    count = juce::jlimit (0, feedCapacity, count);
    if (count == 0)
        return;

    for (int i = 0; i < count; ++i)
    {
        const auto x = samples[i];
        ring[(size_t) ringWritePos] = std::isfinite (x) ? x : 0.0f;
        ringWritePos = (ringWritePos + 1) % size;
    }

    samplesSinceFrame += count;
    if (samplesSinceFrame < samplesPerFrame)
        return;
    // The counter is reset rather than reduced, so one call yields at most one frame however many
    // samples it brought.
    samplesSinceFrame = 0;
    analyseFrame();
}

void SpectrumAnalyser::analyseFrame() noexcept
{
    // Starting at the write position unrolls the ring with the oldest sample first.
    for (int i = 0; i < size; ++i)
        work[(size_t) i] = ring[(size_t) ((ringWritePos + i) % size)] * window[(size_t) i];
    // The frequency-only transform needs a buffer twice the FFT size, and its upper half must
    // start empty.
    std::fill (work.begin() + size, work.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (work.data(), true);

    auto changed = spectrumFrames == 0;
    for (int i = 0; i < numBins; ++i)
    {
        const auto m = work[(size_t) i] / fullScaleMagnitude;
        const auto d = std::isfinite (m) && m > 0.0f ? std::max (floorDb, 20.0f * std::log10 (m)) : floorDb;
        auto& s = spectrumDb[(size_t) i];
        const auto before = s;
        // A level rises by 60% of the gap per frame and falls by 25%: a bin at -120 dB that is hit
        // by -60 dB reads -84 dB after one frame.
        s += (d - s) * (d > s ? 0.6f : 0.25f);
        changed = changed || s != before;
    }
    ++spectrumFrames;
    if (changed)
        ++spectrumRevision;
}

std::pair<int, int> SpectrumAnalyser::binRange (int k, double f0, double f1, double sampleRate) noexcept
{
    const auto fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto frequency = [&] (int point) { return f0 * std::pow (f1 / f0, point / (double) (pathPoints - 1)); };
    const auto b0 = (int) (frequency (k) * size / fs);
    const auto b1 = (int) (frequency (k + 1) * size / fs);
    // Bin 0 (DC) is never used, and hi never falls below lo. For 20 Hz to 20 kHz at 48 kHz, point
    // 0 spans 20 to 20.7 Hz, which is bins 1.71 to 1.77, so both ends truncate to bin 1.
    const auto lo = juce::jlimit (1, numBins - 1, b0);
    const auto hi = juce::jlimit (lo, numBins - 1, std::max (b0, b1));
    return { lo, hi };
}

juce::Path SpectrumAnalyser::path (float p0, float p1, float top, float bottom, double f0, double f1, double sampleRate) const
{
    juce::Path line;
    if (spectrumFrames == 0)
        return line;

    line.preallocateSpace (3 * pathPoints);
    for (int k = 0; k < pathPoints; ++k)
    {
        const auto t = k / (double) (pathPoints - 1);
        const auto f = f0 * std::pow (f1 / f0, t);
        const auto [lo, hi] = binRange (k, f0, f1, sampleRate);
        auto level = floorDb;
        for (int b = lo; b <= hi; ++b)
            level = std::max (level, spectrumDb[(size_t) b]);

        // 3 dB per octave of tilt around 1 kHz, so that pink noise lies flat.
        const auto tilted = 3.0 * std::log2 (f / 1000.0) + level + 90.0;
        // The +90 offset and the 84 dB span put -90 dB (after tilt) at the bottom and -6 dB at the
        // top. At 8 kHz the tilt adds 9 dB.
        const auto y = juce::jlimit (top, bottom, (float) (bottom - tilted * (bottom - top) / 84.0));
        const auto x = (float) (t * (p1 - p0) + p0);
        if (k == 0)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
    }
    return line;
}
}
