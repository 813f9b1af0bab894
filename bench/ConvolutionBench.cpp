// The linear-phase convolution on its own, as the engine runs it (stereo, one sub-block per call): CPU ms
// per second of audio for every partition plan that fits the kernel, with the multiply-adds four-wide and
// with AVX2, one kernel playing and two (a new kernel warming up or crossfading). Each row is the best of
// three runs; the plan marked "default" is the one the engine uses.
#include "ConvolutionBench.h"

#include "BenchSupport.h"
#include "dsp/linear/PartitionedConvolution.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using quarel::PartitionedConvolution;
using Isa = quarel::SpectrumMultiplyAdd::Isa;

// Every plan of power-of-two levels up to a partition of 64 sub-blocks: the first level is always one sub-block.
std::vector<PartitionedConvolution::Plan> candidatePlans (int kernelLength, int subBlock)
{
    std::vector<PartitionedConvolution::Plan> plans;
    for (int mask = 0; mask < 64; ++mask)
    {
        PartitionedConvolution::Plan plan { 1 };
        for (int bit = 0; bit < 6; ++bit)
            if ((mask & (1 << bit)) != 0)
                plan.push_back (2 << bit);
        // Plans whose last levels would start beyond the kernel are the same as shorter ones.
        int start = 0;
        bool fits = true;
        for (size_t l = 0; l < plan.size(); ++l)
        {
            const int partition = plan[l] * subBlock;
            if (start >= kernelLength || partition > kernelLength / 2)
            {
                fits = false;
                break;
            }
            const int end = l + 1 == plan.size() ? kernelLength : std::max (start + partition, 2 * plan[l + 1] * subBlock);
            const int count = (std::min (end, kernelLength) - start + partition - 1) / partition;
            if (count > 128)
                fits = false;
            start += count * partition;
        }
        if (fits)
            plans.push_back (plan);
    }
    return plans;
}

std::string describe (const PartitionedConvolution::Plan& plan, int subBlock)
{
    std::string text;
    for (int factor : plan)
        text += (text.empty() ? "" : " ") + std::to_string (factor * subBlock);
    return text;
}

double msPerSecond (int kernelLength, int subBlock, const PartitionedConvolution::Plan& plan, Isa isa, int kernels, double rate)
{
    juce::Random random (5);
    std::vector<std::vector<float>> taps (2, std::vector<float> ((size_t) kernelLength));
    for (auto& lane : taps)
        for (auto& t : lane)
            t = random.nextFloat() - 0.5f;
    std::vector<float> left ((size_t) subBlock), right ((size_t) subBlock);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = random.nextFloat() - 0.5f;
        right[i] = random.nextFloat() - 0.5f;
    }

    PartitionedConvolution conv;
    conv.prepare (kernelLength, subBlock, plan);
    conv.useInstructionSet (isa);
    const float* pointers[2] = { taps[0].data(), taps[1].data() };
    for (int k = 0; k < kernels; ++k)
    {
        conv.load (k, pointers, false);
        conv.finishLoading (k);
        conv.setRunning (k, true);
    }

    const int blocks = (int) (rate / subBlock);
    for (int b = 0; b < blocks / 4; ++b)
        conv.process (left.data(), right.data(), subBlock, true);
    double best = 1.0e9;
    for (int run = 0; run < 3; ++run)
    {
        const double start = bench::threadCpuMs();
        for (int b = 0; b < blocks; ++b)
            conv.process (left.data(), right.data(), subBlock, true);
        best = std::min (best, bench::threadCpuMs() - start);
    }
    return best * rate / ((double) blocks * subBlock);
}
}

namespace bench
{
void convolutionPlanRows()
{
    struct Case
    {
        int kernelLength, subBlock;
        double designRate;
        const char* hosts;
    };
    const Case cases[] = { { 16384, 128, 96000.0, "44.1 / 48 kHz" }, { 16384, 64, 96000.0, "88.2 / 96 kHz" }, { 32768, 64, 192000.0, "192 kHz" } };
    std::printf ("\nConvolution alone, stereo, CPU ms per second of audio (best of 3) per partition plan (partition lengths):\n");
    for (const auto& c : cases)
    {
        const auto chosen = PartitionedConvolution::defaultPlan (c.kernelLength, c.subBlock);
        std::printf ("  %d taps, sub-block %d (%s host):\n  %-34s %12s %12s %12s\n", c.kernelLength, c.subBlock, c.hosts, "plan",
                     "four-wide", "AVX2 1 kernel", "AVX2 2");
        for (const auto& plan : candidatePlans (c.kernelLength, c.subBlock))
        {
            const bool avx2 = quarel::SpectrumMultiplyAdd::isSupported (Isa::avx2);
            const double quad = msPerSecond (c.kernelLength, c.subBlock, plan, Isa::quad, 1, c.designRate);
            const double wide = avx2 ? msPerSecond (c.kernelLength, c.subBlock, plan, Isa::avx2, 1, c.designRate) : 0.0;
            const double two = avx2 ? msPerSecond (c.kernelLength, c.subBlock, plan, Isa::avx2, 2, c.designRate) : 0.0;
            std::printf ("  %-34s %12.2f %12.2f %12.2f%s\n", describe (plan, c.subBlock).c_str(), quad, wide, two,
                         plan == chosen ? "  default" : "");
            std::fflush (stdout);
        }
    }
}
}
