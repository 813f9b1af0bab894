/*
 * Measures the excess phase of an oversampling chain. A unit impulse is pushed through the chain
 * block by block, the 8192-sample response is transformed, and the phase is unwrapped bin by bin.
 * Each designFactor and k combination is measured once per process through call_once and then
 * cached. measureOversampler adds back the phase of a pure delay of latency samples, so that delay
 * cancels. From the first bin whose magnitude falls below the threshold, it repeats the last
 * reliable value.
 */
#include "OversamplerPhase.h"

#include "HalfBandOversampler.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace quarel
{
namespace
{
    using Oversampler = HalfBandOversampler;

    constexpr int blockSize = 256;
    constexpr int numBlocks = 32;
    constexpr int fftOrder = 13;
    // 256 * 32 = 8192 samples, which gives 8192 / 2 + 1 = 4097 bins.
    constexpr int length = 1 << fftOrder; // blockSize * numBlocks
    constexpr int numBins = length / 2 + 1;
    // Below this magnitude the chain's phase is noise; it is held from there on.
    constexpr float reliableMagnitude = 0.5f;

    std::unique_ptr<Oversampler> makeOversampler (int factorLog2, int maxBlock)
    {
        return std::make_unique<Oversampler> (1, factorLog2, maxBlock);
    }

    std::vector<float> impulseResponse (int designFactor, int k)
    {
        // The EQ's 2x stage exists only at design factor 2. The drive and iron oversamplers exist
        // only for k > 0, sized for blocks that the EQ stage may already have doubled.
        auto eq = designFactor == 2 ? makeOversampler (1, blockSize) : nullptr;
        auto drive = k > 0 ? makeOversampler (k, blockSize * designFactor) : nullptr;
        auto iron = k > 0 ? makeOversampler (k, blockSize * designFactor) : nullptr;

        std::vector<float> out ((size_t) length, 0.0f);
        for (int b = 0; b < numBlocks; ++b)
        {
            // Only the first block holds the impulse. The oversamplers keep their state across
            // blocks, so later blocks collect the delayed tail.
            float* data = out.data() + b * blockSize;
            if (b == 0)
                data[0] = 1.0f;

            juce::dsp::AudioBlock<float> hostBlock (&data, 1, (size_t) blockSize);
            auto block = eq != nullptr ? eq->processSamplesUp (hostBlock) : hostBlock;
            // Each stage goes up and straight back down in place, as the drive and iron stages are
            // run around their processing.
            for (auto* stage : { drive.get(), iron.get() })
            {
                if (stage == nullptr)
                    continue;
                stage->processSamplesUp (block);
                stage->processSamplesDown (block);
            }
            // Going down writes back into the host block, which points straight into out.
            if (eq != nullptr)
                eq->processSamplesDown (hostBlock);
        }
        return out;
    }

    // The chain's unwrapped phase per bin, up to the first bin whose phase is noise; held from there on.
    struct ChainPhase
    {
        std::vector<double> unwrapped;
        int heldFrom = numBins;
    };

    ChainPhase measureChain (int designFactor, int k)
    {
        const auto response = impulseResponse (designFactor, k);
        // The real-only transform needs a buffer of twice the length. It returns interleaved real
        // and imaginary values for bins 0 to length/2.
        std::vector<float> spectrum ((size_t) (2 * length), 0.0f);
        std::copy (response.begin(), response.end(), spectrum.begin());
        juce::dsp::FFT (fftOrder).performRealOnlyForwardTransform (spectrum.data());

        ChainPhase chain;
        chain.unwrapped.assign ((size_t) numBins, 0.0);
        // Bin 0 sets the starting phase, and its unwrapped value stays 0.
        double previous = std::atan2 ((double) spectrum[1], (double) spectrum[0]);
        double unwrapped = 0.0;
        for (int j = 1; j < numBins; ++j)
        {
            const double re = spectrum[(size_t) (2 * j)];
            const double im = spectrum[(size_t) (2 * j + 1)];
            // From the first weak bin onwards the loop stops, and later entries keep their zeros;
            // measureOversampler holds the last reliable value over them.
            if (std::hypot (re, im) < reliableMagnitude)
            {
                chain.heldFrom = j;
                break;
            }
            const double phi = std::atan2 (im, re);
            // remainder wraps each step into [-pi, pi], so the running sum has no 2*pi jumps.
            unwrapped += std::remainder (phi - previous, 2.0 * juce::MathConstants<double>::pi);
            previous = phi;
            chain.unwrapped[(size_t) j] = unwrapped;
        }
        return chain;
    }

    // The chains are the same in every instance and every prepare: each is measured once.
    const ChainPhase& chainPhase (int designFactor, int k)
    {
        // The tables are indexed by designFactor - 1 and by k, so the factor must be 1 or 2 and k
        // must be 0..2.
        static std::once_flag measured[2][3];
        static ChainPhase chains[2][3];
        std::call_once (measured[designFactor - 1][k], [=] { chains[designFactor - 1][k] = measureChain (designFactor, k); });
        return chains[designFactor - 1][k];
    }
}

std::vector<float> measureOversampler (int designFactor, int k, int latency)
{
    // Factor 1 at 1x has no oversampler at all.
    if (designFactor != 2 && k == 0)
        return {};

    jassert ((designFactor == 1 || designFactor == 2) && k >= 0 && k < 3);
    const auto& chain = chainPhase (designFactor, k);
    std::vector<float> phase ((size_t) numBins, 0.0f);
    // A delay of L samples adds 2*pi*j*L/8192 here. At bin 4096 with L = 1 that adds pi.
    for (int j = 1; j < numBins; ++j)
        phase[(size_t) j] = j < chain.heldFrom
                                ? (float) (chain.unwrapped[(size_t) j] + 2.0 * juce::MathConstants<double>::pi * j * latency / (double) length)
                                : phase[(size_t) j - 1];
    return phase;
}
}
