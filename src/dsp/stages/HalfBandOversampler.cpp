#include "HalfBandOversampler.h"

#include <complex>

namespace quarel
{
namespace
{
    using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;
    using Complex = std::complex<double>;

    // Where the group delay is read: low enough to be the delay of the passband.
    constexpr double latencyProbe = 0.0001;

    Complex sectionResponse (const juce::dsp::IIR::Coefficients<float>& section, Complex zInv)
    {
        const float* c = section.getRawCoefficients();
        if (section.getFilterOrder() == 1)
            return ((double) c[0] + (double) c[1] * zInv) / (1.0 + (double) c[2] * zInv);
        return ((double) c[0] + zInv * ((double) c[1] + (double) c[2] * zInv)) / (1.0 + zInv * ((double) c[3] + (double) c[4] * zInv));
    }

    // The delay of the whole half-band filter (both paths summed) at its own rate.
    double structureLatency (const Structure& s)
    {
        const double w = juce::MathConstants<double>::twoPi * latencyProbe;
        const Complex zInv = std::polar (1.0, -w);
        Complex direct (1.0), delayed (1.0);
        for (auto* section : s.directPath)
            direct *= sectionResponse (*section, zInv);
        for (auto* section : s.delayedPath)
            delayed *= sectionResponse (*section, zInv);
        return -std::arg (direct + delayed) / w;
    }

    inline Quad allpassChain (const float* coefficients, Quad* states, int begin, int end, Quad x) noexcept
    {
        for (int n = begin; n < end; ++n)
        {
            const Quad alpha = Quad::all (coefficients[n]);
            const Quad y = alpha * x + states[n];
            states[n] = x - alpha * y;
            x = y;
        }
        return x;
    }
}

HalfBandOversampler::HalfBandOversampler (int channels, int factorLog2, int maxBlock) : numChannels (channels)
{
    jassert (numChannels > 0 && numChannels <= maxChannels && (factorLog2 == 1 || factorLog2 == 2));
    stages.resize ((size_t) factorLog2);

    double total = 0.0;
    int rate = maxBlock;
    for (int k = 0; k < factorLog2; ++k)
    {
        // The normal-quality design of each 2x stage: the first, at the steepest, with half the transition width.
        const float widthScale = k == 0 ? 0.5f : 1.0f;
        auto& stage = stages[(size_t) k];
        double latencyUp = 0.0, latencyDown = 0.0;
        stage.up = makePath (0.12f * widthScale, -70.0f + 8.0f * (float) k, latencyUp);
        stage.down = makePath (0.15f * widthScale, -60.0f + 8.0f * (float) k, latencyDown);
        stage.latency = latencyUp + latencyDown;
        rate *= 2;
        stage.samples.resize ((size_t) rate);
        total += stage.latency / (double) (2 << k);
    }
    latency = (float) total;
    baseSamples.resize ((size_t) maxBlock);
    planar.setSize (numChannels, rate);
    reset();
}

HalfBandOversampler::Path HalfBandOversampler::makePath (float transitionWidth, float stopbandDb, double& latency)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    latency = structureLatency (structure);

    Path path;
    for (auto* section : structure.directPath)
        path.coefficients.push_back (section->coefficients[0]);
    // The delayed path starts with its one-sample delay, which the polyphase form provides itself.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        path.coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    const int numStages = (int) path.coefficients.size();
    path.directStages = numStages - numStages / 2;
    path.states.resize ((size_t) numStages);
    return path;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.up.states.begin(), stage.up.states.end(), Quad());
        std::fill (stage.down.states.begin(), stage.down.states.end(), Quad());
        std::fill (stage.samples.begin(), stage.samples.end(), Quad());
        stage.delayDown = Quad();
    }
    planar.clear();
}

void HalfBandOversampler::snapStatesToZero (Path& path) noexcept
{
    // Keeps the recursions out of denormals once the signal has died away.
    for (auto& state : path.states)
    {
        alignas (16) float lanes[4];
        state.store (lanes);
        for (auto& x : lanes)
            if (! (x < -1.0e-8f || x > 1.0e-8f))
                x = 0.0f;
        state = Quad::load (lanes);
    }
}

void HalfBandOversampler::upsample (Stage& stage, const Quad* in, int numSamples) noexcept
{
    auto& path = stage.up;
    const float* c = path.coefficients.data();
    Quad* s = path.states.data();
    const int direct = path.directStages;
    const int all = (int) path.coefficients.size();
    Quad* out = stage.samples.data();

    for (int i = 0; i < numSamples; ++i)
    {
        out[2 * i] = allpassChain (c, s, 0, direct, in[i]);
        out[2 * i + 1] = allpassChain (c, s, direct, all, in[i]);
    }
    snapStatesToZero (path);
}

void HalfBandOversampler::downsample (Stage& stage, Quad* out, int numSamples) noexcept
{
    auto& path = stage.down;
    const float* c = path.coefficients.data();
    Quad* s = path.states.data();
    const int direct = path.directStages;
    const int all = (int) path.coefficients.size();
    const Quad* in = stage.samples.data();
    const Quad half = Quad::all (0.5f);
    Quad delay = stage.delayDown;

    for (int i = 0; i < numSamples; ++i)
    {
        const Quad directOut = allpassChain (c, s, 0, direct, in[2 * i]);
        const Quad delayedOut = allpassChain (c, s, direct, all, in[2 * i + 1]);
        out[i] = (delay + directOut) * half;
        delay = delayedOut;
    }
    stage.delayDown = delay;
    snapStatesToZero (path);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int numSamples = (int) input.getNumSamples();
    const int channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    jassert (numSamples <= (int) baseSamples.size());

    alignas (16) float lanes[4] = {};
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
            lanes[c] = input.getSample (c, i);
        baseSamples[(size_t) i] = Quad::load (lanes);
    }

    const Quad* in = baseSamples.data();
    int length = numSamples;
    for (auto& stage : stages)
    {
        upsample (stage, in, length);
        in = stage.samples.data();
        length *= 2;
    }

    float* const* out = planar.getArrayOfWritePointers();
    for (int i = 0; i < length; ++i)
    {
        in[i].store (lanes);
        for (int c = 0; c < numChannels; ++c)
            out[c][i] = lanes[c];
    }
    return juce::dsp::AudioBlock<float> (planar).getSubBlock (0, (size_t) length);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const int numSamples = (int) output.getNumSamples();
    const int length = numSamples * getFactor();

    alignas (16) float lanes[4] = {};
    const float* const* up = planar.getArrayOfReadPointers();
    auto& last = stages.back();
    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            lanes[c] = up[c][i];
        last.samples[(size_t) i] = Quad::load (lanes);
    }

    for (int k = (int) stages.size() - 1; k >= 0; --k)
    {
        Quad* out = k > 0 ? stages[(size_t) k - 1].samples.data() : baseSamples.data();
        downsample (stages[(size_t) k], out, (length >> (stages.size() - (size_t) k)));
    }

    const int channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    for (int i = 0; i < numSamples; ++i)
    {
        baseSamples[(size_t) i].store (lanes);
        for (int c = 0; c < channels; ++c)
            output.setSample (c, i, lanes[c]);
    }
}
}
