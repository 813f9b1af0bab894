#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

class QuarelProcessor;

namespace ostival::ui
{
/**
    The screen's live spectrum of the output: a 4096-point Hann-windowed analysis of the newest samples,
    at most one frame per panel tick, smoothed per bin (fast rise, slow fall). Every buffer is made by the
    constructor, so updating allocates nothing. Message thread.
*/
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int size = 1 << fftOrder;
    static constexpr int numBins = size / 2;
    static constexpr int feedCapacity = 16384;
    static constexpr int samplesPerFrame = 1024;
    static constexpr float floorDb = -120.0f;
    /** A full-scale sine at a bin centre, through the periodic Hann window, reads 0 dB. */
    static constexpr float fullScaleMagnitude = size / 4.0f;
    static constexpr int pathPoints = 201;

    SpectrumAnalyser();

    /** Drains the processor's display feed into the ring and analyses a frame when enough arrived. */
    void update (QuarelProcessor& processor) noexcept;
    /** The same for samples at hand (at most feedCapacity are read); a non-finite sample counts as silence. */
    void addSamples (const float* samples, int count) noexcept;

    /** The line over the plot from p0 to p1 (x), its level between top and bottom; empty before the first frame. */
    juce::Path path (float p0, float p1, float top, float bottom, double f0, double f1, double sampleRate) const;

    /** The bins, lo and hi inclusive, that path point k of 201 takes its level from. */
    static std::pair<int, int> binRange (int k, double f0, double f1, double sampleRate) noexcept;

    float binDb (int bin) const noexcept { return spectrumDb[(size_t) bin]; }
    int frames() const noexcept { return spectrumFrames; }
    /** Counts the frames that changed what the screen shows: the first, and each that moved a bin. */
    int revision() const noexcept { return spectrumRevision; }

private:
    void analyseFrame() noexcept;

    juce::dsp::FFT fft { fftOrder };
    std::vector<float> ring, work, window, feedScratch, spectrumDb;
    int ringWritePos = 0;
    int samplesSinceFrame = 0;
    int spectrumFrames = 0;
    int spectrumRevision = 0;
};
}
