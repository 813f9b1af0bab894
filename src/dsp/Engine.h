#pragma once

#include <juce_dsp/juce_dsp.h>
#include "processor/EngineSettings.h"

#include <array>
#include <memory>

namespace quarel
{
/**
    The DSP engine. Runs the EQ at the design rate (twice the host rate below 88 kHz) and keeps
    the latency the processor reports to the host.
*/
class Engine
{
public:
    Engine();
    ~Engine();

    void prepare (double sampleRate, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& buffer, int numOutputChannels, const EngineSettings& settings);
    /** Delays the buffer by the current latency, continuing the dry delay of process. */
    void processBypassed (juce::AudioBuffer<float>& buffer, int numOutputChannels);

    int getLatency() const noexcept { return latency; }
    int getFirDelay() const noexcept { return firDelay; }
    int getDesignFactor() const noexcept { return designFactor; }
    double getDesignRate() const noexcept { return designRate; }
    double getHostRate() const noexcept { return hostRate; }
    const std::array<int, 3>& getLatencyTable() const noexcept { return latencyTable; }

private:
    void delayDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    double hostRate = 48000.0;
    double designRate = 96000.0;
    int designFactor = 1;
    int latency = 0;
    std::array<int, 3> latencyTable { 0, 0, 0 };
    int firLength = 16384;
    int firDelay = 8192;
    int maxBlock = 0;

    std::unique_ptr<juce::dsp::Oversampling<float>> eqOversampler;
    juce::AudioBuffer<float> dryDelay;
    int dryDelayWrite = 0;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
}
