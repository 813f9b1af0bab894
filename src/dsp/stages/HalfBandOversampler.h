#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/Quad.h"

#include <array>
#include <vector>

namespace quarel
{
/**
    2x or 4x oversampling with polyphase IIR half-band stages: the filters, coefficients, latency and
    output of juce::dsp::Oversampling (filterHalfBandPolyphaseIIR, normal quality, fractional latency),
    with up to four channels run together in one vector register and no per-sample virtual calls.
*/
class HalfBandOversampler
{
public:
    static constexpr int maxChannels = 4;

    /** Allocates for blocks of up to maxBlock samples at the base rate; factorLog2 is 1 (2x) or 2 (4x). */
    HalfBandOversampler (int numChannels, int factorLog2, int maxBlock);

    /** Latency at the base rate, in samples (fractional). */
    float getLatencyInSamples() const noexcept { return latency; }
    int getFactor() const noexcept { return 1 << (int) stages.size(); }
    void reset() noexcept;

    /** Upsamples the block's channels; the result stays valid until the next processSamplesUp. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;
    /** Downsamples the block processSamplesUp returned into output (as many samples as went up). */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;
    /** Up and straight back down in place, for a block nothing is done to at the high rate: the same
        samples as processSamplesUp and processSamplesDown, without laying the high rate out per channel. */
    void processSamplesUpAndDown (juce::dsp::AudioBlock<float>& block) noexcept;

private:
    struct Path
    {
        std::vector<Quad> coefficients; // direct path first, then the delayed path, each in all lanes
        int directStages = 0;
        std::vector<Quad> states;
    };

    struct Stage
    {
        Path up, down;
        Quad delayDown;
        std::vector<Quad> samples; // this stage's output at its own rate, four channels interleaved
        double latency = 0.0;      // at the stage's input rate
    };

    static Path makePath (float transitionWidth, float stopbandDb, double& latency);
    static void upsample (Stage& stage, const Quad* in, int numSamples) noexcept;
    static void downsample (Stage& stage, Quad* out, int numSamples) noexcept;
    static void snapStatesToZero (Path& path) noexcept;
    // Four channels (missing ones silent) interleaved into quads, and back into the first channels.
    void gather (const float* const* channels, int count, Quad* out, int numSamples) const noexcept;
    static void scatter (const Quad* in, float* const* channels, int count, int numSamples) noexcept;
    void gatherBase (const juce::dsp::AudioBlock<const float>& input, int numSamples) noexcept;
    void upsampleAll (int numSamples) noexcept;
    void downsampleAll (int numSamples) noexcept;
    void scatterBase (juce::dsp::AudioBlock<float>& output, int numSamples) const noexcept;

    int numChannels;
    std::vector<Stage> stages;
    std::vector<Quad> baseSamples;
    std::vector<float> silence;
    juce::AudioBuffer<float> planar;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (HalfBandOversampler)
};
}
