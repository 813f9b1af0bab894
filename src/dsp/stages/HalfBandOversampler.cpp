/*
 * Oversamples up to four channels together by cascading 2x half-band stages, each a pair of
 * allpass chains from JUCE's polyphase design with coefficients broadcast to all four lanes of a
 * Quad. Channels are gathered into baseSamples, one channel per lane. upsampleAll doubles the
 * length through each stage into its own samples buffer, and downsampleAll walks the stages
 * backwards, each writing into the previous stage's buffer and finally baseSamples.
 * processSamplesDown refills the last stage's buffer from planar, overwriting what
 * processSamplesUp left there. Latency is computed once at construction from the designs' phase
 * near DC.
 */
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

    // Evaluates one section's transfer function at the given z^-1, reading the raw coefficients as
    // b0, b1, a1 for first order and b0, b1, b2, a1, a2 for second, with the leading denominator
    // coefficient taken as 1.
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
        // At 0.0001 cycles per sample the phase is nearly linear, so minus phase over w gives the
        // delay in samples. Halving the sum would not change its argument, so it is left out.
        const double w = juce::MathConstants<double>::twoPi * latencyProbe;
        const Complex zInv = std::polar (1.0, -w);
        Complex direct (1.0), delayed (1.0);
        for (auto* section : s.directPath)
            direct *= sectionResponse (*section, zInv);
        for (auto* section : s.delayedPath)
            delayed *= sectionResponse (*section, zInv);
        return -std::arg (direct + delayed) / w;
    }

    // One allpass section per coefficient, each with a single state: y = alpha x + s, then s = x -
    // alpha y is kept for the next sample.
    inline Quad allpassChain (const Quad* coefficients, Quad* states, int begin, int end, Quad x) noexcept
    {
        for (int n = begin; n < end; ++n)
        {
            const Quad alpha = coefficients[n];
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

    // rate holds the buffer length at each stage's output: maxBlock doubled once per stage.
    double total = 0.0;
    int rate = maxBlock;
    for (int k = 0; k < factorLog2; ++k)
    {
        // The normal-quality design of each 2x stage: the first, at the steepest, with half the transition width.
        const float widthScale = k == 0 ? 0.5f : 1.0f;
        auto& stage = stages[(size_t) k];
        double latencyUp = 0.0, latencyDown = 0.0;
        // Stopbands are -70 then -62 dB going up and -60 then -52 dB going down. Transition widths
        // are 0.06 and 0.075 for the first stage, and 0.12 and 0.15 for the second.
        stage.up = makePath (0.12f * widthScale, -70.0f + 8.0f * (float) k, latencyUp);
        stage.down = makePath (0.15f * widthScale, -60.0f + 8.0f * (float) k, latencyDown);
        stage.latency = latencyUp + latencyDown;
        rate *= 2;
        stage.samples.resize ((size_t) rate);
        // Stage k's latency counts samples at base rate times 2^(k+1), so dividing by 2 << k gives
        // base-rate samples: for 4x, total is L0/2 + L1/4.
        total += stage.latency / (double) (2 << k);
    }
    latency = (float) total;
    baseSamples.resize ((size_t) maxBlock);
    // silence is as long as the longest stage buffer, so gather can read it in place of any
    // missing channel at any stage's length.
    silence.assign ((size_t) rate, 0.0f);
    planar.setSize (numChannels, rate);
    reset();
}

HalfBandOversampler::Path HalfBandOversampler::makePath (float transitionWidth, float stopbandDb, double& latency)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    latency = structureLatency (structure);

    Path path;
    for (auto* section : structure.directPath)
        path.coefficients.push_back (Quad::all (section->coefficients[0]));
    // The delayed path starts with its one-sample delay, which the polyphase form provides itself.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        path.coefficients.push_back (Quad::all (structure.delayedPath.getObjectPointer (i)->coefficients[0]));
    const int numStages = (int) path.coefficients.size();
    // The direct path takes the larger half when the count is odd: five coefficients give three
    // direct and two delayed.
    path.directStages = numStages - numStages / 2;
    path.states.resize ((size_t) numStages);
    return path;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        // Stage samples and delayDown are cleared too, so a reset stream starts from silence in
        // every buffer.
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

namespace
{
    // The designs in use have two or three allpass sections per path: with the counts fixed at compile
    // time every state stays in a register for the whole block, so that each section's recursion does
    // not wait on a store and a load every sample. The arithmetic is that of allpassChain, in its order.
    template <int Direct, int Delayed>
    struct FixedPath
    {
        static constexpr int all = Direct + Delayed;
        Quad c[(size_t) all], s[(size_t) all];

        // Copies coefficients and states into the fixed arrays; store must follow the block, or
        // the new states are lost.
        FixedPath (const Quad* coefficients, const Quad* states) noexcept
        {
            for (int n = 0; n < all; ++n)
            {
                c[n] = coefficients[n];
                s[n] = states[n];
            }
        }

        void store (Quad* states) const noexcept
        {
            for (int n = 0; n < all; ++n)
                states[n] = s[n];
        }

        // Runs sections Begin to End-1: the direct path is the first Direct of them and the
        // delayed path the rest, matching the layout makePath builds.
        template <int Begin, int End>
        Quad run (Quad x) noexcept
        {
            for (int n = Begin; n < End; ++n)
            {
                const Quad y = c[n] * x + s[n];
                s[n] = x - c[n] * y;
                x = y;
            }
            return x;
        }

        Quad direct (Quad x) noexcept { return run<0, Direct> (x); }
        Quad delayed (Quad x) noexcept { return run<Direct, all> (x); }
    };

    template <int Direct, int Delayed>
    void upsampleFixed (const Quad* coefficients, Quad* states, const Quad* in, Quad* out, int numSamples) noexcept
    {
        // Each input sample feeds both chains: the direct output becomes the even high-rate sample
        // and the delayed output the odd one.
        FixedPath<Direct, Delayed> path (coefficients, states);
        for (int i = 0; i < numSamples; ++i)
        {
            out[2 * i] = path.direct (in[i]);
            out[2 * i + 1] = path.delayed (in[i]);
        }
        path.store (states);
    }

    template <int Direct, int Delayed>
    Quad downsampleFixed (const Quad* coefficients, Quad* states, const Quad* in, Quad* out, int numSamples, Quad delay) noexcept
    {
        FixedPath<Direct, Delayed> path (coefficients, states);
        const Quad half = Quad::all (0.5f);
        for (int i = 0; i < numSamples; ++i)
        {
            const Quad directOut = path.direct (in[2 * i]);
            const Quad delayedOut = path.delayed (in[2 * i + 1]);
            // Each output averages this pair's direct result with the previous pair's delayed
            // result; delay carries that value across blocks and is returned into stage.delayDown.
            out[i] = (delay + directOut) * half;
            delay = delayedOut;
        }
        path.store (states);
        return delay;
    }

    // The path shapes of the normal-quality designs: 2x first stage up (3, 2) and down (2, 2), 4x second
    // stage up (2, 2) and down (2, 1).
    constexpr int pathKey (int direct, int delayed) { return 10 * direct + delayed; }
}

void HalfBandOversampler::upsample (Stage& stage, const Quad* in, int numSamples) noexcept
{
    auto& path = stage.up;
    const Quad* c = path.coefficients.data();
    Quad* s = path.states.data();
    const int direct = path.directStages;
    const int all = (int) path.coefficients.size();
    Quad* out = stage.samples.data();

    // Shapes without a fixed instantiation take the generic loop, which does the same arithmetic
    // with the states left in memory.
    switch (pathKey (direct, all - direct))
    {
        case pathKey (3, 2): upsampleFixed<3, 2> (c, s, in, out, numSamples); break;
        case pathKey (2, 2): upsampleFixed<2, 2> (c, s, in, out, numSamples); break;
        default:
            for (int i = 0; i < numSamples; ++i)
            {
                out[2 * i] = allpassChain (c, s, 0, direct, in[i]);
                out[2 * i + 1] = allpassChain (c, s, direct, all, in[i]);
            }
            break;
    }
    // Flushed once per block, after the whole piece has run.
    snapStatesToZero (path);
}

void HalfBandOversampler::downsample (Stage& stage, Quad* out, int numSamples) noexcept
{
    auto& path = stage.down;
    const Quad* c = path.coefficients.data();
    Quad* s = path.states.data();
    const int direct = path.directStages;
    const int all = (int) path.coefficients.size();
    const Quad* in = stage.samples.data();

    switch (pathKey (direct, all - direct))
    {
        // numSamples counts outputs here; the stage's samples hold twice as many inputs.
        case pathKey (2, 2): stage.delayDown = downsampleFixed<2, 2> (c, s, in, out, numSamples, stage.delayDown); break;
        case pathKey (2, 1): stage.delayDown = downsampleFixed<2, 1> (c, s, in, out, numSamples, stage.delayDown); break;
        default:
        {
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
            break;
        }
    }
    snapStatesToZero (path);
}

void HalfBandOversampler::gather (const float* const* channels, int count, Quad* out, int numSamples) const noexcept
{
    const float* rows[4];
    for (int c = 0; c < 4; ++c)
        rows[c] = c < count ? channels[c] : silence.data();
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        Quad a = Quad::load (rows[0] + i), b = Quad::load (rows[1] + i), c = Quad::load (rows[2] + i), d = Quad::load (rows[3] + i);
        // After the transpose, out[i + j] holds sample i + j of all four channels, one per lane.
        transpose (a, b, c, d);
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < numSamples; ++i)
    {
        // The tail builds one quad per remaining sample from the four rows.
        alignas (16) const float lanes[4] = { rows[0][i], rows[1][i], rows[2][i], rows[3][i] };
        out[i] = Quad::load (lanes);
    }
}

void HalfBandOversampler::scatter (const Quad* in, float* const* channels, int count, int numSamples) noexcept
{
    int i = 0;
    alignas (16) float rows[4][4];
    for (; i + 4 <= numSamples; i += 4)
    {
        Quad a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
        transpose (a, b, c, d);
        // With all four channels present, the transposed quads store straight into them; otherwise
        // they go through rows, and only count channels are copied out.
        if (count == 4)
        {
            a.store (channels[0] + i);
            b.store (channels[1] + i);
            c.store (channels[2] + i);
            d.store (channels[3] + i);
            continue;
        }
        a.store (rows[0]);
        b.store (rows[1]);
        c.store (rows[2]);
        d.store (rows[3]);
        for (int ch = 0; ch < count; ++ch)
            std::copy (rows[ch], rows[ch] + 4, channels[ch] + i);
    }
    for (; i < numSamples; ++i)
    {
        // Lane ch of each remaining quad is channel ch's sample.
        in[i].store (rows[0]);
        for (int ch = 0; ch < count; ++ch)
            channels[ch][i] = rows[0][ch];
    }
}

void HalfBandOversampler::gatherBase (const juce::dsp::AudioBlock<const float>& input, int numSamples) noexcept
{
    jassert (numSamples <= (int) baseSamples.size());
    const int channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    // Unused rows stay null; gather reads only the first channels entries and fills the rest from
    // silence.
    const float* rows[maxChannels] = {};
    for (int c = 0; c < channels; ++c)
        rows[c] = input.getChannelPointer ((size_t) c);
    gather (rows, channels, baseSamples.data(), numSamples);
}

void HalfBandOversampler::upsampleAll (int numSamples) noexcept
{
    const Quad* in = baseSamples.data();
    int length = numSamples;
    // Each stage reads the previous stage's output, so the length doubles: at 4x, 64 base samples
    // become 128, then 256.
    for (auto& stage : stages)
    {
        upsample (stage, in, length);
        in = stage.samples.data();
        length *= 2;
    }
}

// From the last stage's samples down to baseSamples.
void HalfBandOversampler::downsampleAll (int numSamples) noexcept
{
    const int length = numSamples * getFactor();
    for (int k = (int) stages.size() - 1; k >= 0; --k)
    {
        Quad* out = k > 0 ? stages[(size_t) k - 1].samples.data() : baseSamples.data();
        // At 4x with 64 base samples, length is 256: stage 1 writes 256 >> 1 = 128 samples into
        // stage 0's buffer, then stage 0 writes 256 >> 2 = 64 into baseSamples.
        downsample (stages[(size_t) k], out, (length >> (stages.size() - (size_t) k)));
    }
}

void HalfBandOversampler::scatterBase (juce::dsp::AudioBlock<float>& output, int numSamples) const noexcept
{
    const int channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    float* rows[maxChannels] = {};
    for (int c = 0; c < channels; ++c)
        rows[c] = output.getChannelPointer ((size_t) c);
    scatter (baseSamples.data(), rows, channels, numSamples);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int numSamples = (int) input.getNumSamples();
    gatherBase (input, numSamples);
    upsampleAll (numSamples);

    const int length = numSamples * getFactor();
    // planar is laid out per channel so the caller can work on it; the returned block stays valid
    // until the next processSamplesUp rewrites planar.
    scatter (stages.back().samples.data(), planar.getArrayOfWritePointers(), numChannels, length);
    return juce::dsp::AudioBlock<float> (planar).getSubBlock (0, (size_t) length);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const int numSamples = (int) output.getNumSamples();
    // Overwrites the last stage's upsampled output with whatever the caller left in planar.
    gather (planar.getArrayOfReadPointers(), numChannels, stages.back().samples.data(), numSamples * getFactor());
    downsampleAll (numSamples);
    scatterBase (output, numSamples);
}

void HalfBandOversampler::processSamplesUpAndDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    gatherBase (block, numSamples);
    // The last stage's samples from upsampleAll feed downsampleAll directly, skipping the planar
    // layout.
    upsampleAll (numSamples);
    downsampleAll (numSamples);
    scatterBase (block, numSamples);
}
}
