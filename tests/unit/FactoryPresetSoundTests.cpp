/*
 * Renders every factory preset on a four-second stereo pink-noise mix at 48 kHz and checks the
 * output's peak and its change in K-weighted level. render applies a preset's values to a fresh
 * rig, waits for a linear-phase kernel when the preset has values, runs the mix, skips the first
 * second and compares the input with the latency-aligned output over the same span. That span also
 * gives averaged mid and side power spectra, reduced to third-octave band gains that are printed
 * only when the report variable is set.
 */
#include <gtest/gtest.h>

#include "PinkNoise.h"
#include "ProcessorRig.h"
#include "presets/FactoryPresets.h"
#include "presets/ValueRule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Every factory preset plays pink noise at -18 dBFS RMS: nothing may clip and the loudness may move
// only as far as the preset means it to. QUAREL_PRESET_REPORT=1 prints each preset's figures and its
// response measured from the rendering, for whoever tunes the table.
namespace
{
using namespace ostival::presets;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int fftOrder = 13;
// 8192 points give bins about 5.86 Hz apart at 48 kHz.
constexpr int fftSize = 1 << fftOrder;
const double bandCentres[] = { 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12500, 16000 };
constexpr int numCentres = (int) std::size (bandCentres);

double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / n);
}

// A stereo mix stand-in: a shared part and a part of each side's own, every channel at -18 dBFS RMS.
juce::AudioBuffer<float> pinkMix (int numSamples)
{
    // Fixed seeds make the mix the same on every run; 0.8 shared and 0.6 own keep the two channels
    // correlated but not equal.
    PinkNoise shared (11), left (12), right (13);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float c = shared.next();
        b.setSample (0, i, 0.8f * c + 0.6f * left.next());
        b.setSample (1, i, 0.8f * c + 0.6f * right.next());
    }
    const float target = juce::Decibels::decibelsToGain (-18.0f);
    for (int ch = 0; ch < 2; ++ch)
        b.applyGain (ch, 0, numSamples, target / (float) rms (b.getReadPointer (ch), numSamples));
    return b;
}

// K-weighting at 48 kHz (the loudness meters' pre-filter and high-pass), summed over both channels, in dB.
double kWeightedLevel (const juce::AudioBuffer<float>& b, int from, int length)
{
    // Two cascaded biquads in transposed direct form II; each channel is filtered from its first
    // sample so the state has settled by from, and only samples from there on are summed.
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        double s1[2] {}, s2[2] {};
        const float* x = b.getReadPointer (ch);
        for (int i = 0; i < from + length; ++i)
        {
            const double in = x[i];
            const double y1 = 1.53512485958697 * in + s1[0];
            s1[0] = -2.69169618940638 * in + 1.69065929318241 * y1 + s1[1];
            s1[1] = 1.19839281085285 * in - 0.73248077421585 * y1;
            const double y2 = y1 + s2[0];
            s2[0] = -2.0 * y1 + 1.99004745483398 * y2 + s2[1];
            s2[1] = y1 - 0.99007225036621 * y2;
            if (i >= from)
                sum += y2 * y2;
        }
    }
    // Mean square over both channels; the tiny offset keeps the logarithm finite on silence. Only
    // differences of these levels are used.
    return 10.0 * std::log10 (sum / length + 1e-30);
}

struct Spectrum
{
    std::vector<double> mid, side;
};

// Averaged power spectra (Hann windows, half overlap) of the mid and side signals.
Spectrum powerSpectrum (const juce::AudioBuffer<float>& b, int from, int length)
{
    juce::dsp::FFT fft (fftOrder);
    // The transform needs a buffer of twice its size and overwrites it, so work is refilled for
    // each frame.
    std::vector<float> window ((size_t) fftSize), work ((size_t) fftSize * 2);
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / fftSize);

    Spectrum s { std::vector<double> (fftSize / 2 + 1), std::vector<double> (fftSize / 2 + 1) };
    // Hops of half a frame; squared magnitudes are summed rather than averaged, which cancels in
    // bandResponse because input and output use the same length.
    for (int start = from; start + fftSize <= from + length; start += fftSize / 2)
        for (int part = 0; part < 2; ++part)
        {
            const float sign = part == 0 ? 1.0f : -1.0f;
            std::fill (work.begin(), work.end(), 0.0f);
            for (int i = 0; i < fftSize; ++i)
                work[(size_t) i] = 0.5f * (b.getSample (0, start + i) + sign * b.getSample (1, start + i)) * window[(size_t) i];
            fft.performFrequencyOnlyForwardTransform (work.data(), true);
            auto& target = part == 0 ? s.mid : s.side;
            for (size_t k = 0; k < target.size(); ++k)
                target[k] += (double) work[k] * work[k];
        }
    return s;
}

// Output over input in third-octave bands around each centre, in dB.
std::vector<double> bandResponse (const std::vector<double>& in, const std::vector<double>& out)
{
    std::vector<double> result;
    for (double centre : bandCentres)
    {
        // Band edges at a sixth of an octave either side, in bins: for 31.5 Hz only bins 5 and 6,
        // for 1000 Hz bins 153 to 191.
        const auto lo = (size_t) std::ceil (centre * std::pow (2.0, -1.0 / 6.0) * fftSize / rate);
        const auto hi = (size_t) std::floor (centre * std::pow (2.0, 1.0 / 6.0) * fftSize / rate);
        double a = 0.0, b = 0.0;
        for (size_t k = lo; k <= hi && k < in.size(); ++k)
        {
            a += in[k];
            b += out[k];
        }
        // The offsets keep an empty band finite instead of dividing by zero.
        result.push_back (10.0 * std::log10 ((b + 1e-30) / (a + 1e-30)));
    }
    return result;
}

struct Rendering
{
    float peakDb;
    double loudnessChange;
    std::vector<double> mid, side;
};

Rendering render (const FactoryPreset& preset, const juce::AudioBuffer<float>& input)
{
    ProcessorRig rig (rate, block);
    ostival::presets::applyValues (rig.processor.parameters, factoryValues (preset));

    // A linear-phase preset waits for its kernel, built off the audio thread, before it is measured.
    juce::AudioBuffer<float> silence (2, block);
    juce::MidiBuffer midi;
    const int naturalLatency = rig.processor.getLatencySamples();
    // Up to 4000 silent blocks, sleeping 1 ms each; stops once the latency leaves its natural
    // value or the phase value reads below 0.5, where there is no kernel to wait for.
    for (int i = 0; i < 4000 && preset.values.size() > 0; ++i)
    {
        silence.clear();
        rig.processor.processBlock (silence, midi);
        if (rig.processor.getLatencySamples() != naturalLatency || *rig.processor.rawValue ("phase") < 0.5f)
            break;
        juce::Thread::sleep (1);
    }

    const auto output = rig.run (input, block);
    const int latency = rig.processor.getLatencySamples();
    const int settle = (int) rate;
    // Leaves room for the latency and one whole FFT frame after the settling second.
    const int length = input.getNumSamples() - settle - latency - fftSize;

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max (peak, output.getMagnitude (ch, settle, output.getNumSamples() - settle));

    const auto in = powerSpectrum (input, settle, length);
    const auto out = powerSpectrum (output, settle + latency, length);
    // Silence reads -200 dB rather than minus infinity.
    return { juce::Decibels::gainToDecibels (peak, -200.0f),
             kWeightedLevel (output, settle + latency, length) - kWeightedLevel (input, settle, length),
             bandResponse (in.mid, out.mid), bandResponse (in.side, out.side) };
}

void printRendering (const FactoryPreset& preset, const Rendering& r)
{
    std::printf ("%-24s peak %6.1f dBFS  loudness %+5.1f dB  mid", preset.name.toRawUTF8(), r.peakDb, r.loudnessChange);
    for (double d : r.mid)
        std::printf (" %+5.1f", d);
    // The padding puts the side values under the mid ones.
    std::printf ("\n%-68s side", "");
    for (double d : r.side)
        std::printf (" %+5.1f", d);
    std::printf ("\n");
}
}

TEST (FactoryPresetSound, PinkNoiseNeverClipsAndKeepsItsLoudness)
{
    const auto input = pinkMix ((int) (4.0 * rate));
    // Only presence is checked, so any value, even 0, turns the report on.
    const bool report = std::getenv ("QUAREL_PRESET_REPORT") != nullptr;
    if (report)
    {
        std::printf ("%-68s     ", "third-octave bands (Hz):");
        for (double c : bandCentres)
            std::printf (" %5g", c);
        std::printf ("\n");
    }

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto r = render (preset, input);
        if (report)
            printRendering (preset, r);

        EXPECT_LT (r.peakDb, -1.0f) << "a -18 dBFS mix keeps a decibel of headroom";
        EXPECT_LT (std::abs (r.loudnessChange), 3.0) << "loudness moves a few dB at most";
    }
}
