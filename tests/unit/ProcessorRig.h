#pragma once

#include "processor/QuarelProcessor.h"

#include <cmath>
#include <functional>
#include <vector>

// Drives a real QuarelProcessor the way a host does: prepare, then blocks of a chosen size.
class ProcessorRig
{
public:
    ProcessorRig (double rate, int maxBlock = 512) : sampleRate (rate), maximumBlock (maxBlock)
    {
        processor.prepareToPlay (rate, maxBlock);
    }

    /** A rig whose processor the caller prepares once its settings are made: a prepare builds the engine anew. */
    struct Unprepared
    {
    };
    ProcessorRig (double rate, int maxBlock, Unprepared) : sampleRate (rate), maximumBlock (maxBlock) {}

    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Sets a band of channel A (0) or B (1): band index 0-3, on, shelf, gain, bw, frequency. */
    void setBand (int channel, int band, float gainDb, float freqHz, float bw = 5.0f, bool shelf = false)
    {
        const juce::String prefix = juce::String (channel == 0 ? "a" : "b") + juce::String (band + 1);
        set (prefix + "On", 1.0f);
        set (prefix + "Shelf", shelf ? 1.0f : 0.0f);
        set (prefix + "Gain", gainDb);
        set (prefix + "Bw", bw);
        set (prefix + "Freq", freqHz);
    }

    /** Every band at 0 dB, filters off, drive 0, iron Clean, mix 100, level 0, 1x, natural phase. */
    void setNeutral()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 4; ++b)
                set (juce::String (ch == 0 ? "a" : "b") + juce::String (b + 1) + "Gain", 0.0f);
        for (const char* id : { "hpfA", "hpfB", "lpfA", "lpfB", "drive", "iron", "os", "level", "phase" })
            set (id, 0.0f);
        set ("mix", 100.0f);
    }

    /** Processes the signal in blocks of blockSize; between blocks, beforeBlock may change parameters. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize,
                                  const std::function<void (int firstSample)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            if (beforeBlock)
                beforeBlock (start);
            const int length = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            processor.processBlock (block, midi);
        }
        return output;
    }

    QuarelProcessor processor;
    const double sampleRate;
    const int maximumBlock;
};

namespace signals
{
    inline juce::AudioBuffer<float> sine (double rate, double hz, int numSamples, float amplitude = 0.5f, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        return b;
    }

    /** Independent white noise per channel, reproducible. */
    inline juce::AudioBuffer<float> noise (int numSamples, float amplitude = 0.25f, int channels = 2, juce::int64 seed = 7)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    inline juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, numSamples);
        return b;
    }

    inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        float worst = 0.0f;
        for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
            for (int i = from; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }
}
