#include "OversamplerPhase.h"

#include "HalfBandOversampler.h"

#include <cmath>
#include <memory>

namespace quarel
{
namespace
{
    using Oversampler = HalfBandOversampler;

    constexpr int blockSize = 256;
    constexpr int numBlocks = 32;
    constexpr int fftOrder = 13;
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
        auto eq = designFactor == 2 ? makeOversampler (1, blockSize) : nullptr;
        auto drive = k > 0 ? makeOversampler (k, blockSize * designFactor) : nullptr;
        auto iron = k > 0 ? makeOversampler (k, blockSize * designFactor) : nullptr;

        std::vector<float> out ((size_t) length, 0.0f);
        for (int b = 0; b < numBlocks; ++b)
        {
            float* data = out.data() + b * blockSize;
            if (b == 0)
                data[0] = 1.0f;

            juce::dsp::AudioBlock<float> hostBlock (&data, 1, (size_t) blockSize);
            auto block = eq != nullptr ? eq->processSamplesUp (hostBlock) : hostBlock;
            for (auto* stage : { drive.get(), iron.get() })
            {
                if (stage == nullptr)
                    continue;
                stage->processSamplesUp (block);
                stage->processSamplesDown (block);
            }
            if (eq != nullptr)
                eq->processSamplesDown (hostBlock);
        }
        return out;
    }
}

std::vector<float> measureOversampler (int designFactor, int k, int latency)
{
    if (designFactor != 2 && k == 0)
        return {};

    const auto response = impulseResponse (designFactor, k);
    std::vector<float> spectrum ((size_t) (2 * length), 0.0f);
    std::copy (response.begin(), response.end(), spectrum.begin());
    juce::dsp::FFT (fftOrder).performRealOnlyForwardTransform (spectrum.data());

    std::vector<float> phase ((size_t) numBins, 0.0f);
    double previous = std::atan2 ((double) spectrum[1], (double) spectrum[0]);
    double unwrapped = 0.0;
    bool holding = false;
    for (int j = 1; j < numBins; ++j)
    {
        const double re = spectrum[(size_t) (2 * j)];
        const double im = spectrum[(size_t) (2 * j + 1)];
        holding = holding || std::hypot (re, im) < reliableMagnitude;
        if (holding)
        {
            phase[(size_t) j] = phase[(size_t) j - 1];
            continue;
        }
        const double phi = std::atan2 (im, re);
        unwrapped += std::remainder (phi - previous, 2.0 * juce::MathConstants<double>::pi);
        previous = phi;
        phase[(size_t) j] = (float) (unwrapped + 2.0 * juce::MathConstants<double>::pi * j * latency / (double) length);
    }
    return phase;
}
}
