#include "PartitionedConvolution.h"

#include <algorithm>
#include <cstring>

namespace quarel
{
namespace
{
    // Beyond this, longer partitions save little arithmetic but make each slice of work larger.
    constexpr int maxPartition = 4096;
    constexpr int levelGrowth = 4;
    // Kernel transforms per sub-block while a kernel loads.
    constexpr int loadUnitsPerSubBlock = 4;
    // Per running kernel and level partition: multiply-add and inverse transform of each lane.
    constexpr int unitsPerKernel = 4;

    void splitSpectrum (const float* interleaved, float* re, float* im, int bins) noexcept
    {
        for (int i = 0; i < bins; ++i)
        {
            re[i] = interleaved[2 * i];
            im[i] = interleaved[2 * i + 1];
        }
    }

    void joinSpectrum (const float* re, const float* im, float* interleaved, int bins) noexcept
    {
        for (int i = 0; i < bins; ++i)
        {
            interleaved[2 * i] = re[i];
            interleaved[2 * i + 1] = im[i];
        }
    }
}

void PartitionedConvolution::Spectrum::clear() noexcept
{
    std::fill (re.begin(), re.end(), 0.0f);
    std::fill (im.begin(), im.end(), 0.0f);
}

void PartitionedConvolution::prepare (int length, int subBlock)
{
    kernelLength = length;
    subBlockSize = subBlock;
    levels.clear();

    int partition = subBlock;
    int start = 0;
    while (start < kernelLength)
    {
        const int next = levelGrowth * partition;
        const bool last = 2 * next >= kernelLength || next > maxPartition;
        const int end = last ? kernelLength : 2 * next;

        Level level;
        level.partition = partition;
        level.start = start;
        level.count = (end - start + partition - 1) / partition;
        level.bins = partition + 1;
        level.fft = std::make_unique<RealFft> (2 * partition);
        for (auto& routing : level.history)
            for (auto& lane : routing)
            {
                lane.resize ((size_t) level.count);
                for (auto& s : lane)
                    s.resize (level.bins);
            }
        for (auto& kernelSums : level.sums)
            for (auto& s : kernelSums)
                s.resize (level.bins);
        for (auto& kernelOutputs : level.outputs)
            for (auto& half : kernelOutputs)
                for (auto& lane : half)
                    lane.assign ((size_t) partition, 0.0f);
        levels.push_back (std::move (level));

        longestPartition = partition;
        start = end;
        partition = next;
    }

    for (auto& kernel : kernels)
    {
        kernel.spectra.resize (levels.size());
        kernel.totalUnits = 0;
        for (size_t l = 0; l < levels.size(); ++l)
        {
            kernel.spectra[l].resize ((size_t) levels[l].count);
            for (auto& partitionSpectra : kernel.spectra[l])
                for (auto& s : partitionSpectra)
                    s.resize (levels[l].bins);
            kernel.totalUnits += 2 * levels[l].count;
        }
    }

    for (int lane = 0; lane < 2; ++lane)
    {
        previousBlock[(size_t) lane].assign ((size_t) subBlock, 0.0f);
        currentBlock[(size_t) lane].assign ((size_t) subBlock, 0.0f);
        ring[(size_t) lane].assign ((size_t) (4 * longestPartition), 0.0f);
        partialInput[(size_t) lane].resize (subBlock + 1);
        partialMidSide[(size_t) lane].resize (subBlock + 1);
        scratch.resize (subBlock + 1);
    }
    for (auto& kernelOutputs : outputs)
        for (auto& lane : kernelOutputs)
            lane.assign ((size_t) subBlock, 0.0f);

    reset();
}

void PartitionedConvolution::reset() noexcept
{
    for (auto& level : levels)
    {
        for (auto& routing : level.history)
            for (auto& lane : routing)
                for (auto& s : lane)
                    s.clear();
        for (auto& kernelSums : level.sums)
            for (auto& s : kernelSums)
                s.clear();
        for (auto& kernelOutputs : level.outputs)
            for (auto& half : kernelOutputs)
                for (auto& lane : half)
                    std::fill (lane.begin(), lane.end(), 0.0f);
        level.newest = 0;
        level.playing = 0;
        level.step = level.units = 0;
        level.computing = {};
        level.blockStart = 0;
        level.twoChannels = true;
    }
    for (auto& kernel : kernels)
    {
        kernel.taps[0] = kernel.taps[1] = nullptr;
        kernel.ready = kernel.running = false;
        kernel.transformed = 0;
    }
    for (int lane = 0; lane < 2; ++lane)
    {
        std::fill (previousBlock[(size_t) lane].begin(), previousBlock[(size_t) lane].end(), 0.0f);
        std::fill (currentBlock[(size_t) lane].begin(), currentBlock[(size_t) lane].end(), 0.0f);
        std::fill (ring[(size_t) lane].begin(), ring[(size_t) lane].end(), 0.0f);
    }
    position = 0;
    ringWrite = 0;
    fedBlocks = 0;
}

void PartitionedConvolution::load (int k, const float* const* taps, bool midSide) noexcept
{
    auto& kernel = kernels[(size_t) k];
    kernel.taps[0] = taps[0];
    kernel.taps[1] = taps[1];
    kernel.midSide = midSide;
    kernel.ready = kernel.running = false;
    kernel.transformed = 0;
}

void PartitionedConvolution::finishLoading (int k) noexcept
{
    auto& kernel = kernels[(size_t) k];
    while (! kernel.ready && kernel.taps[0] != nullptr)
        transformUnit (kernel);
}

void PartitionedConvolution::setRunning (int k, bool shouldRun) noexcept
{
    auto& kernel = kernels[(size_t) k];
    kernel.running = shouldRun && kernel.ready;
}

void PartitionedConvolution::transformUnit (Kernel& kernel) noexcept
{
    // Units run level by level, partition by partition, lane A then B.
    int unit = kernel.transformed;
    size_t l = 0;
    while (unit >= 2 * levels[l].count)
        unit -= 2 * levels[l++].count;
    auto& level = levels[l];
    const int p = unit / 2;
    const int lane = unit % 2;
    const int size = level.partition;

    float* time = level.fft->time();
    const float* taps = kernel.taps[lane];
    const float gain = 1.0f / (float) (2 * size); // the inverse transform's scale, folded in
    const int first = level.start + p * size;
    const int available = juce::jlimit (0, size, kernelLength - first);
    for (int i = 0; i < available; ++i)
        time[i] = taps[first + i] * gain;
    std::fill (time + available, time + 2 * size, 0.0f);
    level.fft->forward();
    auto& s = kernel.spectra[l][(size_t) p][(size_t) lane];
    splitSpectrum (level.fft->spectrum(), s.re.data(), s.im.data(), level.bins);

    if (++kernel.transformed == kernel.totalUnits)
    {
        kernel.ready = true;
        kernel.taps[0] = kernel.taps[1] = nullptr;
    }
}

void PartitionedConvolution::advanceLoading() noexcept
{
    for (auto& kernel : kernels)
        for (int u = 0; u < loadUnitsPerSubBlock && ! kernel.ready && kernel.taps[0] != nullptr; ++u)
            transformUnit (kernel);
}

void PartitionedConvolution::multiplyAdd (Spectrum& sum, const Spectrum& x, const Spectrum& h, int bins) noexcept
{
    float* __restrict sr = sum.re.data();
    float* __restrict si = sum.im.data();
    const float* __restrict xr = x.re.data();
    const float* __restrict xi = x.im.data();
    const float* __restrict hr = h.re.data();
    const float* __restrict hi = h.im.data();
    for (int i = 0; i < bins; ++i)
    {
        sr[i] += xr[i] * hr[i] - xi[i] * hi[i];
        si[i] += xr[i] * hi[i] + xi[i] * hr[i];
    }
}

void PartitionedConvolution::encodeMidSide (const Spectrum& left, const Spectrum& right, Spectrum& mid, Spectrum& side, int bins) noexcept
{
    for (size_t i = 0; i < (size_t) bins; ++i)
    {
        mid.re[i] = 0.5f * (left.re[i] + right.re[i]);
        mid.im[i] = 0.5f * (left.im[i] + right.im[i]);
        side.re[i] = 0.5f * (left.re[i] - right.re[i]);
        side.im[i] = 0.5f * (left.im[i] - right.im[i]);
    }
}

void PartitionedConvolution::process (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
{
    const int mask = (int) ring[0].size() - 1;
    for (int done = 0; done < numSamples;)
    {
        const int take = juce::jmin (numSamples - done, subBlockSize - position);
        for (int i = 0; i < take; ++i)
        {
            currentBlock[0][(size_t) (position + i)] = left[done + i];
            currentBlock[1][(size_t) (position + i)] = right[done + i];
            ring[0][(size_t) ((ringWrite + i) & mask)] = left[done + i];
            ring[1][(size_t) ((ringWrite + i) & mask)] = right[done + i];
        }
        ringWrite = (ringWrite + take) & mask;

        firstLevelOutput (done, take, twoChannels);
        position += take;
        done += take;
        if (position == subBlockSize)
            finishSubBlock (twoChannels);
    }
}

void PartitionedConvolution::firstLevelOutput (int done, int take, bool twoChannels) noexcept
{
    auto& level = levels.front();
    const int size = subBlockSize;
    const int filled = position + take;
    bool anyMidSide = false;

    for (int lane = 0; lane < 2; ++lane)
    {
        float* time = level.fft->time();
        std::copy (previousBlock[(size_t) lane].begin(), previousBlock[(size_t) lane].end(), time);
        std::copy (currentBlock[(size_t) lane].begin(), currentBlock[(size_t) lane].begin() + filled, time + size);
        std::fill (time + size + filled, time + 2 * size, 0.0f);
        level.fft->forward();
        splitSpectrum (level.fft->spectrum(), partialInput[(size_t) lane].re.data(), partialInput[(size_t) lane].im.data(), level.bins);
    }
    for (int k = 0; k < numKernels; ++k)
        anyMidSide = anyMidSide || (kernels[(size_t) k].running && routingOf (k, twoChannels) == 1);
    if (anyMidSide)
        encodeMidSide (partialInput[0], partialInput[1], partialMidSide[0], partialMidSide[1], level.bins);

    for (int k = 0; k < numKernels; ++k)
    {
        const auto& kernel = kernels[(size_t) k];
        if (! kernel.running)
            continue;
        const auto& input = routingOf (k, twoChannels) == 1 ? partialMidSide : partialInput;
        for (int lane = 0; lane < 2; ++lane)
        {
            scratch.re = level.sums[(size_t) k][(size_t) lane].re;
            scratch.im = level.sums[(size_t) k][(size_t) lane].im;
            multiplyAdd (scratch, input[(size_t) lane], kernel.spectra[0][0][(size_t) lane], level.bins);
            joinSpectrum (scratch.re.data(), scratch.im.data(), level.fft->spectrum(), level.bins);
            level.fft->inverse();

            float* out = outputs[(size_t) k][(size_t) lane].data() + done;
            const float* time = level.fft->time() + size + position;
            for (int i = 0; i < take; ++i)
                out[i] = time[i];
            for (size_t l = 1; l < levels.size(); ++l)
            {
                const auto& later = levels[l];
                const int offset = (int) ((fedBlocks * subBlockSize) % later.partition) + position;
                const float* part = later.outputs[(size_t) k][(size_t) later.playing][(size_t) lane].data() + offset;
                for (int i = 0; i < take; ++i)
                    out[i] += part[i];
            }
        }
    }
}

void PartitionedConvolution::finishSubBlock (bool twoChannels) noexcept
{
    auto& first = levels.front();
    // The sub-block's whole transform joins the first level's history.
    const int slot = (first.newest + 1) % first.count;
    for (int lane = 0; lane < 2; ++lane)
    {
        first.history[0][(size_t) lane][(size_t) slot].re = partialInput[(size_t) lane].re;
        first.history[0][(size_t) lane][(size_t) slot].im = partialInput[(size_t) lane].im;
    }
    encodeMidSide (partialInput[0], partialInput[1], first.history[1][0][(size_t) slot], first.history[1][1][(size_t) slot], first.bins);
    first.newest = slot;

    // The first level's older partitions for the next sub-block: everything but its own input.
    for (int k = 0; k < numKernels; ++k)
    {
        const auto& kernel = kernels[(size_t) k];
        if (! kernel.running)
            continue;
        const int routing = routingOf (k, twoChannels);
        for (int lane = 0; lane < 2; ++lane)
        {
            auto& sum = first.sums[(size_t) k][(size_t) lane];
            sum.clear();
            for (int p = 1; p < first.count; ++p)
            {
                const int h = (first.newest - (p - 1) + first.count) % first.count;
                multiplyAdd (sum, first.history[(size_t) routing][(size_t) lane][(size_t) h], kernel.spectra[0][(size_t) p][(size_t) lane], first.bins);
            }
        }
    }

    std::swap (previousBlock, currentBlock);
    position = 0;
    ++fedBlocks;

    for (size_t l = 1; l < levels.size(); ++l)
        advanceLevel (levels[l], twoChannels);
    advanceLoading();
}

void PartitionedConvolution::advanceLevel (Level& level, bool twoChannels) noexcept
{
    const long long samples = fedBlocks * subBlockSize;
    const int slices = level.partition / subBlockSize;
    const int slice = (int) ((samples % level.partition) / subBlockSize);
    if (slice == 0)
    {
        // A partition of output begins: play what the last one computed, and compute the next.
        level.playing = 1 - level.playing;
        level.step = 0;
        int computing = 0;
        for (int k = 0; k < numKernels; ++k)
        {
            level.computing[(size_t) k] = kernels[(size_t) k].running;
            computing += kernels[(size_t) k].running ? 1 : 0;
        }
        level.units = 2 + unitsPerKernel * computing;
        level.blockStart = ringWrite;
        level.twoChannels = twoChannels;
    }
    const int due = ((slice + 1) * level.units + slices - 1) / slices;
    while (level.step < due)
        runLevelUnit (level, level.step++);
}

void PartitionedConvolution::runLevelUnit (Level& level, int unit) noexcept
{
    const int size = level.partition;
    if (unit < 2)
    {
        // The input transform of the last two partitions before this one's start.
        const int lane = unit;
        const int mask = (int) ring[0].size() - 1;
        float* time = level.fft->time();
        const auto& source = ring[(size_t) lane];
        for (int i = 0; i < 2 * size; ++i)
            time[i] = source[(size_t) ((level.blockStart - 2 * size + i) & mask)];
        level.fft->forward();
        const int slot = (level.newest + 1) % level.count;
        auto& s = level.history[0][(size_t) lane][(size_t) slot];
        splitSpectrum (level.fft->spectrum(), s.re.data(), s.im.data(), level.bins);
        if (lane == 1)
        {
            const auto& leftRight = level.history[0];
            encodeMidSide (leftRight[0][(size_t) slot], leftRight[1][(size_t) slot], level.history[1][0][(size_t) slot],
                           level.history[1][1][(size_t) slot], level.bins);
            level.newest = slot;
        }
        return;
    }

    // The running kernels' units in turn: multiply-add lane A, lane B, inverse A, inverse B.
    int index = (unit - 2) / unitsPerKernel;
    int k = 0;
    for (; k < numKernels; ++k)
        if (level.computing[(size_t) k] && index-- == 0)
            break;
    if (k == numKernels)
        return;
    const auto& kernel = kernels[(size_t) k];
    const int part = (unit - 2) % unitsPerKernel;
    const int lane = part % 2;
    auto& sum = level.sums[(size_t) k][(size_t) lane];
    const size_t l = (size_t) (&level - levels.data());

    if (part < 2)
    {
        const int routing = kernel.midSide && level.twoChannels ? 1 : 0;
        sum.clear();
        for (int p = 0; p < level.count; ++p)
        {
            const int h = (level.newest - p + level.count) % level.count;
            multiplyAdd (sum, level.history[(size_t) routing][(size_t) lane][(size_t) h], kernel.spectra[l][(size_t) p][(size_t) lane], level.bins);
        }
        return;
    }

    joinSpectrum (sum.re.data(), sum.im.data(), level.fft->spectrum(), level.bins);
    level.fft->inverse();
    auto& out = level.outputs[(size_t) k][(size_t) (1 - level.playing)][(size_t) lane];
    std::copy (level.fft->time() + size, level.fft->time() + 2 * size, out.begin());
}
}
