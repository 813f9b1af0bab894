/*
 * Convolves two input lanes with each running kernel slot by partitioned FFT convolution, with one
 * input history shared by all slots. The first level covers the start of the kernel and is
 * recomputed on every piece from the sub-block so far, so output comes out as the input arrives.
 * Later levels, with longer partitions, compute one partition of output ahead, spread in even
 * slices over the sub-blocks of a partition, into a double buffer that firstLevelOutput adds in. A
 * kernel given to load is transformed a few partitions per sub-block (or all at once by
 * finishLoading) and becomes ready after a fixed number of sub-blocks. Only a ready kernel can be
 * set running, and reset empties every slot.
 */
#include "PartitionedConvolution.h"


#include <algorithm>
#include <cassert>
#include <cstring>

namespace quarel
{
namespace
{
    // Beyond this, longer partitions save little arithmetic but make each slice of work larger.
    constexpr int maxPartition = 4096;
    // Each growth-plan level's partition is this many times the one before; with sub-blocks of 64,
    // for example, partitions of 64, 256, 1024 and 4096.
    constexpr int levelGrowth = 4;
    // Kernel transforms per sub-block while a kernel loads.
    constexpr int loadUnitsPerSubBlock = 4;
    // Per running kernel and level partition: the multiply-add of each lane, and the lanes' inverse transform.
    constexpr int unitsPerKernel = 3;
    // Bounds a level's partition count, which sizes the pointer arrays accumulate keeps on the
    // stack; prepare asserts it.
    constexpr int maxPartitionsPerLevel = 128;

    // Whole vectors of the widest multiply-add.
    int padded (int bins) { return (bins + 7) & ~7; }

    using Mac = SpectrumMultiplyAdd;
}

void PartitionedConvolution::Spectrum::clear() noexcept
{
    std::fill (re.begin(), re.end(), 0.0f);
    std::fill (im.begin(), im.end(), 0.0f);
}

namespace
{
    // Levels four times longer than the ones before, up to partitions of 4096.
    PartitionedConvolution::Plan growthPlan (int length, int subBlock)
    {
        PartitionedConvolution::Plan plan;
        int partition = subBlock;
        for (int start = 0; start < length;)
        {
            plan.push_back (partition / subBlock);
            const int next = levelGrowth * partition;
            // The next level may start at twice its own partition, its earliest start. The loop
            // ends once that start reaches the kernel's end, or once the next partition would pass
            // maxPartition. For length 16384 and sub-block 64 this gives {1, 4, 16, 64}.
            start = 2 * next >= length || next > maxPartition ? length : 2 * next;
            partition = next;
        }
        return plan;
    }

    // Partitions per level: each level from the end of the one before to twice the next level's
    // partition, its earliest start, or further; the last to the end of the kernel.
    std::vector<int> partitionCounts (int length, int subBlock, const PartitionedConvolution::Plan& plan)
    {
        std::vector<int> counts;
        int start = 0;
        for (size_t l = 0; l < plan.size() && start < length; ++l)
        {
            const int partition = plan[l] * subBlock;
            // A later level computes a partition of output from input complete one partition earlier.
            assert (l == 0 || start >= 2 * partition);
            const bool last = l + 1 == plan.size();
            // Each level runs at least one partition past its start, and at least to the next
            // level's earliest start. For 16384 taps in sub-blocks of 64 with the growth plan, the
            // counts are 8, 6, 7 and 2, ending at 17408, so the last partition runs past the
            // kernel's end and is zero-filled by transformUnit.
            const int end = last ? length : std::max (start + partition, 2 * plan[l + 1] * subBlock);
            // Rounded up to whole partitions, so start may overshoot end, and the next level then
            // begins later than its earliest start.
            counts.push_back ((std::min (end, length) - start + partition - 1) / partition);
            start += counts.back() * partition;
        }
        assert (start >= length);
        return counts;
    }
}

PartitionedConvolution::Plan PartitionedConvolution::defaultPlan (int length, int subBlock)
{
    // Measured (quarel-bench convolution) for the engine's kernels: with fast multiply-adds, few long
    // levels beat many short ones.
    if (length == 16384 && (subBlock == 128 || subBlock == 64))
        return { 1, 8 };
    if (length == 32768 && subBlock == 64)
        return { 1, 4, 32 };
    return growthPlan (length, subBlock);
}

void PartitionedConvolution::prepare (int length, int subBlock)
{
    prepare (length, subBlock, defaultPlan (length, subBlock));
}

void PartitionedConvolution::prepare (int length, int subBlock, const Plan& plan)
{
    // Every buffer is sized here for the plan, so process, the loading and the level units only
    // reuse storage.
    kernelLength = length;
    subBlockSize = subBlock;
    // Chosen once here and used by every later multiply-add.
    isa = SpectrumMultiplyAdd::best();
    levels.clear();
    // The first level runs on the sub-block in progress, one sub-block per partition.
    assert (! plan.empty() && plan.front() == 1);

    const auto counts = partitionCounts (kernelLength, subBlock, plan);
    int start = 0;
    for (size_t l = 0; l < counts.size(); ++l)
    {
        const int partition = plan[l] * subBlock;
        assert (partition > 0 && (partition & (partition - 1)) == 0);

        Level level;
        level.partition = partition;
        level.start = start;
        level.count = counts[l];
        assert (level.count <= maxPartitionsPerLevel);
        // A transform of 2 * partition real samples has partition + 1 complex bins; padded rounds
        // that up to a multiple of 8 (65 becomes 72), and copySpectra fills only the first bins.
        level.bins = partition + 1;
        level.paddedBins = padded (level.bins);
        // Twice the partition, so each product is a linear rather than a circular convolution:
        // taps are zero-padded to the full window, and only the second half of each inverse is
        // kept as output.
        level.fft = std::make_unique<StereoFft> (2 * partition);
        for (auto& lane : level.history)
        {
            lane.resize ((size_t) level.count);
            for (auto& s : lane)
                s.resize (level.paddedBins);
        }
        for (auto& kernelSums : level.sums)
            for (auto& s : kernelSums)
                s.resize (level.paddedBins);
        for (auto& kernelOutputs : level.outputs)
            for (auto& half : kernelOutputs)
                for (auto& lane : half)
                    lane.assign ((size_t) partition, 0.0f);
        levels.push_back (std::move (level));

        // Levels grow in partition length, so the last one sets the longest partition.
        longestPartition = partition;
        start += counts[l] * partition;
    }

    // A kernel becomes ready a fixed time after its load, whatever the plan: as long as the transforms of
    // the growth plan took, two lanes apart, so that the warm-up and crossfade of a new kernel in the
    // engine start on the same sample as they always have.
    int growthUnits = 0;
    // For 16384 taps in sub-blocks of 64, the growth plan has 23 partitions, so 46 units and
    // loadSubBlocks of 12. The default plan {1, 8} has 16 + 30 = 46 partitions, and
    // unitsPerLoadStep becomes max(4, ceil(46 / 12)) = 4, enough to finish within those 12
    // sub-blocks.
    for (int count : partitionCounts (kernelLength, subBlock, growthPlan (kernelLength, subBlock)))
        growthUnits += 2 * count;
    loadSubBlocks = (growthUnits + loadUnitsPerSubBlock - 1) / loadUnitsPerSubBlock;
    int units = 0;
    for (int count : counts)
        units += count;
    unitsPerLoadStep = std::max (loadUnitsPerSubBlock, (units + loadSubBlocks - 1) / loadSubBlocks);

    for (auto& kernel : kernels)
    {
        kernel.spectra.resize (levels.size());
        kernel.totalUnits = 0;
        for (size_t l = 0; l < levels.size(); ++l)
        {
            kernel.spectra[l].resize ((size_t) levels[l].count);
            for (auto& partitionSpectra : kernel.spectra[l])
                for (auto& s : partitionSpectra)
                    s.resize (levels[l].paddedBins);
            kernel.totalUnits += levels[l].count;
        }
    }

    for (size_t lane = 0; lane < 2; ++lane)
    {
        previousBlock[lane].assign ((size_t) subBlock, 0.0f);
        currentBlock[lane].assign ((size_t) subBlock, 0.0f);
        // Four longest partitions: a level's input transform reads the 2 * partition samples
        // before the ring position taken at its partition boundary. The length stays a power of
        // two, as the mask in process needs.
        ring[lane].assign ((size_t) (4 * longestPartition), 0.0f);
        partialInput[lane].resize (levels.front().paddedBins);
    }
    for (auto& kernelOutputs : outputs)
        for (auto& lane : kernelOutputs)
            lane.assign ((size_t) subBlock, 0.0f);

    // reset also empties the kernel slots, so after prepare nothing plays until a kernel is loaded
    // and set running.
    reset();
}

void PartitionedConvolution::reset() noexcept
{
    for (auto& level : levels)
    {
        for (auto& lane : level.history)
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
        // The spectra stay allocated, but a slot must be loaded again before it can become ready.
        kernel.taps[0] = kernel.taps[1] = nullptr;
        kernel.ready = kernel.running = false;
        kernel.transformed = 0;
    }
    for (size_t lane = 0; lane < 2; ++lane)
    {
        std::fill (previousBlock[lane].begin(), previousBlock[lane].end(), 0.0f);
        std::fill (currentBlock[lane].begin(), currentBlock[lane].end(), 0.0f);
        std::fill (ring[lane].begin(), ring[lane].end(), 0.0f);
    }
    position = 0;
    ringWrite = 0;
    fedBlocks = 0;
}

void PartitionedConvolution::load (int k, const float* const* taps, bool midSide) noexcept
{
    // Only the pointers are kept: the taps are read by later advanceLoading or finishLoading calls
    // until the kernel becomes ready, so they must stay as they are until then.
    auto& kernel = kernels[(size_t) k];
    kernel.taps[0] = taps[0];
    kernel.taps[1] = taps[1];
    kernel.midSide = midSide;
    // Loading a slot stops it running at once, even if it was playing.
    kernel.ready = kernel.running = false;
    kernel.transformed = 0;
    kernel.loadingSubBlocks = 0;
}

void PartitionedConvolution::finishLoading (int k) noexcept
{
    auto& kernel = kernels[(size_t) k];
    // Null taps mean no kernel is loading in this slot: it was never loaded or is already ready.
    if (kernel.taps[0] == nullptr)
        return;
    // Transforms every remaining partition now, without waiting out loadSubBlocks sub-blocks.
    while (kernel.transformed < kernel.totalUnits)
        transformUnit (kernel);
    becomeReady (kernel);
}

void PartitionedConvolution::becomeReady (Kernel& kernel) noexcept
{
    kernel.ready = true;
    // Clearing the tap pointers ends the loading; a null first pointer is how advanceLoading and
    // finishLoading skip a slot.
    kernel.taps[0] = kernel.taps[1] = nullptr;
}

void PartitionedConvolution::setRunning (int k, bool shouldRun) noexcept
{
    auto& kernel = kernels[(size_t) k];
    // A slot that is not ready stays stopped, whatever is asked.
    kernel.running = shouldRun && kernel.ready;
}

void PartitionedConvolution::copySpectra (StereoFft& fft, std::array<Spectrum, 2>& destination, int bins) noexcept
{
    for (int lane = 0; lane < 2; ++lane)
    {
        std::memcpy (destination[(size_t) lane].re.data(), fft.re (lane), sizeof (float) * (size_t) bins);
        std::memcpy (destination[(size_t) lane].im.data(), fft.im (lane), sizeof (float) * (size_t) bins);
    }
}

void PartitionedConvolution::transformUnit (Kernel& kernel) noexcept
{
    // Units run level by level, partition by partition, both lanes at once.
    int unit = kernel.transformed;
    size_t l = 0;
    // Maps the unit count to a level and a partition; with counts {16, 30}, for example, unit 20
    // is level 1, partition 4.
    while (unit >= levels[l].count)
        unit -= levels[l++].count;
    auto& level = levels[l];
    const int p = unit;
    const int size = level.partition;

    const float gain = 1.0f / (float) (2 * size); // the inverse transform's scale, folded in
    const int first = level.start + p * size;
    // A partition at the kernel's end takes only the taps that remain (possibly none) and is zero
    // after them.
    const int available = std::clamp (kernelLength - first, 0, size);
    for (int lane = 0; lane < 2; ++lane)
    {
        float* time = level.fft->time (lane);
        const float* taps = kernel.taps[lane];
        for (int i = 0; i < available; ++i)
            time[i] = taps[first + i] * gain;
        // Zeroing up to 2 * size leaves one partition of taps followed by zeros in the window.
        std::fill (time + available, time + 2 * size, 0.0f);
    }
    level.fft->forward();
    copySpectra (*level.fft, kernel.spectra[l][(size_t) p], level.bins);

    ++kernel.transformed;
}

void PartitionedConvolution::advanceLoading() noexcept
{
    for (auto& kernel : kernels)
    {
        if (kernel.taps[0] == nullptr)
            continue;
        // At most unitsPerLoadStep transforms per slot per sub-block, which spreads the loading
        // work over time.
        for (int u = 0; u < unitsPerLoadStep && kernel.transformed < kernel.totalUnits; ++u)
            transformUnit (kernel);
        // Ready no sooner than loadSubBlocks sub-blocks after load, even if the transforms
        // finished earlier, so the time to ready does not depend on the plan.
        if (++kernel.loadingSubBlocks >= loadSubBlocks && kernel.transformed == kernel.totalUnits)
            becomeReady (kernel);
    }
}

void PartitionedConvolution::accumulate (float* sumRe, float* sumIm, bool add, size_t levelIndex, int newest, int firstPartition,
                                         const Kernel& kernel, int lane, bool twoChannels) const noexcept
{
    const auto& level = levels[levelIndex];
    // Sums partitions firstPartition to count - 1: kernel partition firstPartition + j meets the
    // input transform j slots older than newest in the circular history.
    const int count = level.count - firstPartition;
    const float* aRe[maxPartitionsPerLevel];
    const float* aIm[maxPartitionsPerLevel];
    const float* bRe[maxPartitionsPerLevel];
    const float* bIm[maxPartitionsPerLevel];
    const float* hRe[maxPartitionsPerLevel];
    const float* hIm[maxPartitionsPerLevel];
    for (int j = 0; j < count; ++j)
    {
        // Adding level.count keeps the index non-negative as j passes newest; count 8, newest 2
        // and j 5 give slot 5.
        const auto slot = (size_t) ((newest - j + level.count) % level.count);
        const auto& h = kernel.spectra[levelIndex][(size_t) (firstPartition + j)][(size_t) lane];
        aRe[j] = level.history[0][slot].re.data();
        aIm[j] = level.history[0][slot].im.data();
        bRe[j] = level.history[1][slot].re.data();
        bIm[j] = level.history[1][slot].im.data();
        hRe[j] = h.re.data();
        hIm[j] = h.im.data();
        // Without mid/side encoding, each kernel lane filters its own input lane, so lane 1 reads
        // the second input lane in both places.
        if (! (kernel.midSide && twoChannels) && lane == 1)
        {
            aRe[j] = bRe[j];
            aIm[j] = bIm[j];
        }
    }

    // In mid/side with two channels, both input lanes reach the multiply-add, in mid mode for
    // kernel lane 0 and side mode for lane 1; with twoChannels false the kernel runs on left and
    // right.
    const bool encode = kernel.midSide && twoChannels;
    const Mac::Encode how = ! encode ? Mac::Encode::none : (lane == 0 ? Mac::Encode::mid : Mac::Encode::side);
    Mac::run (isa, how, sumRe, sumIm, add, level.paddedBins, { aRe, aIm, bRe, bIm, hRe, hIm, count });
}

void PartitionedConvolution::process (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
{
    const int mask = (int) ring[0].size() - 1;
    for (int done = 0; done < numSamples;)
    {
        // Each piece is cut at the sub-block boundary, so finishSubBlock runs exactly when a
        // sub-block is complete, and pieces of any size work.
        const int take = std::min (numSamples - done, subBlockSize - position);
        const float* input[2] = { left + done, right + done };
        // The ring's length is a multiple of a sub-block, so a piece wraps at most once.
        const int beforeWrap = std::min (take, mask + 1 - ringWrite);
        for (size_t lane = 0; lane < 2; ++lane)
        {
            std::copy (input[lane], input[lane] + take, currentBlock[lane].begin() + position);
            std::copy (input[lane], input[lane] + beforeWrap, ring[lane].begin() + ringWrite);
            std::copy (input[lane] + beforeWrap, input[lane] + take, ring[lane].begin());
        }
        ringWrite = (ringWrite + take) & mask;

        // Output for these samples is made now, before the sub-block is complete.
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
    auto& fft = *level.fft;
    const int size = subBlockSize;
    // filled counts the current sub-block's samples, including this piece.
    const int filled = position + take;

    // The current sub-block so far, after the one before: its first partition's input transform.
    for (int lane = 0; lane < 2; ++lane)
    {
        float* time = fft.time (lane);
        std::copy (previousBlock[(size_t) lane].begin(), previousBlock[(size_t) lane].end(), time);
        // The window holds the previous full sub-block, then the current one so far, zero-padded;
        // the second half of its inverse is the current sub-block's output.
        std::copy (currentBlock[(size_t) lane].begin(), currentBlock[(size_t) lane].begin() + filled, time + size);
        std::fill (time + size + filled, time + 2 * size, 0.0f);
    }
    fft.forward();
    copySpectra (fft, partialInput, level.bins);

    // Every running kernel uses the same partial input transform and shares the one FFT object,
    // one kernel after the other.
    for (int k = 0; k < numKernels; ++k)
    {
        const auto& kernel = kernels[(size_t) k];
        if (! kernel.running)
            continue;
        const bool encode = kernel.midSide && twoChannels;
        for (int lane = 0; lane < 2; ++lane)
        {
            // The older partitions' sum, plus the first partition on the input so far.
            const auto& older = level.sums[(size_t) k][(size_t) lane];
            std::memcpy (fft.re (lane), older.re.data(), sizeof (float) * (size_t) level.paddedBins);
            std::memcpy (fft.im (lane), older.im.data(), sizeof (float) * (size_t) level.paddedBins);
            const auto& h = kernel.spectra[0][0][(size_t) lane];
            // With encoding, both kernel lanes take input lane 0 as a and lane 1 as b, as in
            // accumulate.
            const auto& a = partialInput[encode ? 0 : (size_t) lane];
            const auto& b = partialInput[1];
            const float* aRe[1] = { a.re.data() };
            const float* aIm[1] = { a.im.data() };
            const float* bRe[1] = { b.re.data() };
            const float* bIm[1] = { b.im.data() };
            const float* hRe[1] = { h.re.data() };
            const float* hIm[1] = { h.im.data() };
            const Mac::Encode how = ! encode ? Mac::Encode::none : (lane == 0 ? Mac::Encode::mid : Mac::Encode::side);
            Mac::run (isa, how, fft.re (lane), fft.im (lane), true, level.paddedBins, { aRe, aIm, bRe, bIm, hRe, hIm, 1 });
        }
        // sums already holds the older first-level partitions' products from the last sub-block's
        // end, so one inverse gives the whole first-level output.
        fft.inverse();

        for (int lane = 0; lane < 2; ++lane)
        {
            float* out = outputs[(size_t) k][(size_t) lane].data() + done;
            // Samples position to position + take of the second half are this piece's output.
            const float* time = fft.time (lane) + size + position;
            std::copy (time, time + take, out);
            for (size_t l = 1; l < levels.size(); ++l)
            {
                const auto& later = levels[l];
                // Where this piece falls in the later level's output partition; partition 512,
                // sub-block 64, fedBlocks 10 and position 16 give 640 % 512 + 16 = 144.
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
    // partialInput now holds the full sub-block's transform. Swapping files it into the oldest
    // history slot without a copy and hands that slot's storage back for the next partial
    // transform.
    for (size_t lane = 0; lane < 2; ++lane)
        std::swap (partialInput[lane], first.history[lane][(size_t) slot]);
    first.newest = slot;

    // The first level's older partitions for the next sub-block: everything but its own input.
    for (int k = 0; k < numKernels; ++k)
    {
        const auto& kernel = kernels[(size_t) k];
        if (! kernel.running)
            continue;
        for (int lane = 0; lane < 2; ++lane)
        {
            auto& sum = first.sums[(size_t) k][(size_t) lane];
            // Partition 0 is computed per piece in firstLevelOutput; this sums partitions 1
            // onward, with the just-finished block as one block older at the next sub-block. With
            // a single partition there is nothing older.
            if (first.count > 1)
                accumulate (sum.re.data(), sum.im.data(), false, 0, first.newest, 1, kernel, lane, twoChannels);
            else
                sum.clear();
        }
    }

    // The finished sub-block becomes the first half of the next sub-block's windows.
    std::swap (previousBlock, currentBlock);
    position = 0;
    // Counted before advanceLevel, so each later level takes its slice from the sub-blocks
    // finished so far.
    ++fedBlocks;

    for (auto& level : levels)
        if (&level != &first)
            advanceLevel (level, twoChannels);
    // Loading advances once per finished sub-block, which is what loadSubBlocks counts.
    advanceLoading();
}

void PartitionedConvolution::advanceLevel (Level& level, bool twoChannels) noexcept
{
    const long long samples = fedBlocks * subBlockSize;
    const int slices = level.partition / subBlockSize;
    // The slice of the partition this sub-block ends; 0 means a partition boundary was just
    // reached. Partition 512 with sub-block 64 has 8 slices.
    const int slice = (int) ((samples % level.partition) / subBlockSize);
    if (slice == 0)
    {
        // A partition of output begins: play what the last one computed, and compute the next.
        level.playing = 1 - level.playing;
        // The buffer computed over the last partition starts playing, and the other is written
        // over the coming slices.
        level.step = 0;
        int computing = 0;
        for (int k = 0; k < numKernels; ++k)
        {
            level.computing[(size_t) k] = kernels[(size_t) k].running;
            computing += kernels[(size_t) k].running ? 1 : 0;
        }
        // One input transform, plus two multiply-adds and an inverse per kernel running at the
        // boundary. A kernel that starts running later waits for the next boundary, since its
        // computing flag stays off.
        level.units = 1 + unitsPerKernel * computing;
        // The level's input ends here; unit 0 reads the 2 * partition samples before this point.
        level.blockStart = ringWrite;
        level.twoChannels = twoChannels;
    }
    // Units due by the end of this slice, rounded up, so the work is spread evenly and done by the
    // last slice; 7 units over 8 slices come due as 1, 2, 3, 4, 5, 6, 7, 7.
    const int due = ((slice + 1) * level.units + slices - 1) / slices;
    while (level.step < due)
        runLevelUnit (level, level.step++);
}

void PartitionedConvolution::runLevelUnit (Level& level, int unit) noexcept
{
    const int size = level.partition;
    auto& fft = *level.fft;
    if (unit == 0)
    {
        // The input transform of the two partitions before this one's start.
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto& input = ring[(size_t) lane];
            const int length = (int) input.size();
            // Adding length keeps from non-negative; the window may cross the ring's end, so it is
            // copied in two parts.
            const int from = (level.blockStart - 2 * size + length) % length;
            const int firstPart = std::min (2 * size, length - from);
            std::memcpy (fft.time (lane), input.data() + from, sizeof (float) * (size_t) firstPart);
            std::memcpy (fft.time (lane) + firstPart, input.data(), sizeof (float) * (size_t) (2 * size - firstPart));
        }
        fft.forward();
        // The new input transform replaces the oldest slot of the level's history.
        const int slot = (level.newest + 1) % level.count;
        for (int lane = 0; lane < 2; ++lane)
        {
            std::memcpy (level.history[(size_t) lane][(size_t) slot].re.data(), fft.re (lane), sizeof (float) * (size_t) level.bins);
            std::memcpy (level.history[(size_t) lane][(size_t) slot].im.data(), fft.im (lane), sizeof (float) * (size_t) level.bins);
        }
        level.newest = slot;
        return;
    }

    // The running kernels' units in turn: multiply-add lane A, lane B, then the inverse of both.
    int index = (unit - 1) / unitsPerKernel;
    // index counts down over the kernels flagged at the boundary, picking the index-th one.
    int k = 0;
    for (; k < numKernels; ++k)
        if (level.computing[(size_t) k] && index-- == 0)
            break;
    // No flagged kernel is left for this unit number.
    if (k == numKernels)
        return;
    const auto& kernel = kernels[(size_t) k];
    // Parts 0 and 1 are the multiply-adds of kernel lanes 0 and 1; part 2 is their inverse.
    const int part = (unit - 1) % unitsPerKernel;

    if (part < 2)
    {
        auto& sum = level.sums[(size_t) k][(size_t) part];
        const auto levelIndex = (size_t) (&level - levels.data());
        accumulate (sum.re.data(), sum.im.data(), false, levelIndex, level.newest, 0, kernel, part, level.twoChannels);
        return;
    }

    for (int lane = 0; lane < 2; ++lane)
    {
        const auto& sum = level.sums[(size_t) k][(size_t) lane];
        std::memcpy (fft.re (lane), sum.re.data(), sizeof (float) * (size_t) level.paddedBins);
        std::memcpy (fft.im (lane), sum.im.data(), sizeof (float) * (size_t) level.paddedBins);
    }
    fft.inverse();
    for (int lane = 0; lane < 2; ++lane)
    {
        // Written to the buffer that is not playing, which starts playing at the next boundary;
        // only the inverse's second half is valid output.
        auto& out = level.outputs[(size_t) k][(size_t) (1 - level.playing)][(size_t) lane];
        std::copy (fft.time (lane) + size, fft.time (lane) + 2 * size, out.begin());
    }
}
}
