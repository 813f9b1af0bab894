#include "Engine.h"

#include <cmath>

namespace quarel
{
Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::prepare (double sampleRate, int maximumBlockSize)
{
    hostRate = sampleRate;
    designRate = hostRate < 88000.0 ? 2.0 * hostRate : hostRate;
    designFactor = designRate > 1.5 * hostRate ? 2 : 1;
    maxBlock = juce::jmax (1, maximumBlockSize);

    eqOversampler.reset();
    double eqLatency = 0.0;
    if (designFactor == 2)
    {
        eqOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        eqOversampler->initProcessing ((size_t) maxBlock);
        eqLatency = (double) eqOversampler->getLatencyInSamples();
    }

    latencyTable = { (int) std::nearbyint (eqLatency), (int) std::nearbyint (eqLatency), (int) std::nearbyint (eqLatency) };
    firLength = designRate > 100000.0 ? 32768 : 16384;
    firDelay = firLength / 2;

    dryDelay.setSize (2, juce::jmax (1, latencyTable[2] + firDelay / designFactor + 1));
    dryDelay.clear();
    dryDelayWrite = 0;
    latency = latencyTable[0];
}

void Engine::process (juce::AudioBuffer<float>& buffer, int numOutputChannels, const EngineSettings& settings)
{
    const int numSamples = buffer.getNumSamples();
    const int n = juce::jmin (numOutputChannels, 2, buffer.getNumChannels());
    if (numSamples == 0 || n <= 0)
        return;

    if (numSamples > maxBlock)
    {
        for (int start = 0; start < numSamples; start += maxBlock)
        {
            const int len = juce::jmin (maxBlock, numSamples - start);
            juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), n, start, len);
            process (piece, n, settings);
        }
        return;
    }

    if (eqOversampler != nullptr)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) n, (size_t) numSamples);
        eqOversampler->processSamplesUp (block);
        eqOversampler->processSamplesDown (block);
    }
}

void Engine::processBypassed (juce::AudioBuffer<float>& buffer, int numOutputChannels)
{
    if (latency == 0)
        return;
    const int n = juce::jmin (juce::jmin (numOutputChannels, 2), buffer.getNumChannels());
    delayDry (buffer, n, buffer.getNumSamples());
}

void Engine::delayDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    int w = dryDelayWrite;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* ring = dryDelay.getWritePointer (c);
        auto* data = buffer.getWritePointer (c);
        w = dryDelayWrite;
        for (int i = 0; i < numSamples; ++i)
        {
            const int r = (w + 1 <= latency) ? w + 1 : 0;
            const float out = ring[r];
            ring[w] = data[i];
            data[i] = out;
            w = r;
        }
    }
    dryDelayWrite = w;
}
}
