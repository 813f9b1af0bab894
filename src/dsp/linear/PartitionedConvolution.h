#pragma once

#include "StereoFft.h"
#include "SpectrumMultiplyAdd.h"

#include <array>
#include <memory>
#include <vector>

namespace quarel
{
/**
    A stereo FIR of up to two kernels on one shared input, with no added latency and a cost close
    to even from block to block.

    The kernel is cut into levels of uniform partitions, each level's longer than the one before
    (the plan): the first level's partitions are one sub-block long and run on the current input; a
    later level starts at twice its partition length or later, so its output for the next partition
    is computed from input that is already complete, a slice per sub-block over the whole partition
    before it. The input's transforms are made once and serve both kernels; a kernel for mid and
    side reads them encoded in the frequency domain. Both lanes share each transform.

    A kernel is loaded as taps and transformed a few partitions per sub-block, and is ready a fixed
    number of sub-blocks after its load, whatever the plan; once ready it is
    switched on to run, and its output is exact from 2 x the longest partition + 2 sub-blocks on.
*/
class PartitionedConvolution
{
public:
    static constexpr int numKernels = 2;

    /**
        The partition length of each level, in sub-blocks, shortest first (powers of two). A level
        covers the taps from the end of the one before up to twice the next level's partition (its
        earliest start), the last level the rest of the kernel.
    */
    using Plan = std::vector<int>;
    /** The plan measured fastest for a kernel length and sub-block. */
    static Plan defaultPlan (int kernelLength, int subBlock);

    /** Allocates for kernels of kernelLength taps fed in sub-blocks of subBlock samples (a power of two). */
    void prepare (int kernelLength, int subBlock);
    void prepare (int kernelLength, int subBlock, const Plan& plan);
    int getNumLevels() const noexcept { return (int) levels.size(); }

    /** The multiply-adds' instruction set, by default the fastest this processor has; for comparisons. */
    void useInstructionSet (SpectrumMultiplyAdd::Isa newIsa) noexcept { isa = newIsa; }
    /** Forgets the input history and every kernel. */
    void reset() noexcept;

    /**
        Starts transforming a kernel (taps[0], taps[1]: lanes A and B, kernelLength each, kept valid
        until isReady) into slot k, which stops running; midSide says the lanes are mid and side halves.
    */
    void load (int k, const float* const* taps, bool midSide) noexcept;
    /** Transforms a whole loaded kernel at once (off the audio thread). */
    void finishLoading (int k) noexcept;
    bool isReady (int k) const noexcept { return kernels[(size_t) k].ready; }
    bool isMidSide (int k) const noexcept { return kernels[(size_t) k].midSide; }
    /** Whether slot k's output is computed; a ready kernel only. */
    void setRunning (int k, bool shouldRun) noexcept;
    bool isRunning (int k) const noexcept { return kernels[(size_t) k].running; }
    /** Samples from a load until the kernel is ready. */
    int loadSamples() const noexcept { return loadSubBlocks * subBlockSize; }
    /** Samples after which a kernel switched on to run gives exact output. */
    int runInSamples() const noexcept { return 2 * longestPartition + 2 * subBlockSize; }

    /**
        Feeds numSamples (up to one sub-block) of left and right input; afterwards output (k, lane)
        holds each running kernel's output for them, in the kernel's lanes. twoChannels false: the
        input is mono (right is silent) and a mid/side kernel runs as left and right.
    */
    void process (const float* left, const float* right, int numSamples, bool twoChannels) noexcept;
    const float* output (int k, int lane) const noexcept { return outputs[(size_t) k][(size_t) lane].data(); }

    int getKernelLength() const noexcept { return kernelLength; }

private:
    // Real and imaginary parts apart, padded to whole vectors.
    struct Spectrum
    {
        std::vector<float> re, im;
        void resize (int paddedBins) { re.assign ((size_t) paddedBins, 0.0f); im.assign ((size_t) paddedBins, 0.0f); }
        void clear() noexcept;
    };

    struct Level
    {
        int partition = 0;   // samples
        int start = 0;       // first tap
        int count = 0;       // partitions
        int bins = 0;        // partition + 1
        int paddedBins = 0;
        std::unique_ptr<StereoFft> fft;
        // Input transforms per lane, a ring of count with the newest at newest.
        std::array<std::vector<Spectrum>, 2> history;
        int newest = 0;
        // Per kernel and lane: the sum being built, and the output of this and of the next partition.
        std::array<std::array<Spectrum, 2>, numKernels> sums;
        std::array<std::array<std::array<std::vector<float>, 2>, 2>, numKernels> outputs;
        int playing = 0;     // which of the two output partitions plays now
        int step = 0;        // next work unit of the partition in progress
        int units = 0;       // work units of the partition in progress
        std::array<bool, numKernels> computing {};
        int blockStart = 0;       // input ring position where the partition in progress began
        bool twoChannels = true;  // the routing of the partition in progress
    };

    struct Kernel
    {
        // [level][partition][lane]
        std::vector<std::vector<std::array<Spectrum, 2>>> spectra;
        const float* taps[2] {};
        bool midSide = false;
        bool ready = false;
        bool running = false;
        int transformed = 0; // (level, partition) units done, both lanes each
        int totalUnits = 0;
        int loadingSubBlocks = 0;
    };

    void transformUnit (Kernel& kernel) noexcept;
    void advanceLoading() noexcept;
    static void becomeReady (Kernel& kernel) noexcept;
    void firstLevelOutput (int done, int take, bool twoChannels) noexcept;
    void finishSubBlock (bool twoChannels) noexcept;
    void advanceLevel (Level& level, bool twoChannels) noexcept;
    void runLevelUnit (Level& level, int unit) noexcept;
    static void copySpectra (StereoFft& fft, std::array<Spectrum, 2>& destination, int bins) noexcept;
    /**
        sum (+)= the kernel's partitions firstPartition.. of one level times the level's input
        transforms from history slot newest backwards, the input encoded to mid or side for a mid/side kernel.
    */
    void accumulate (float* sumRe, float* sumIm, bool add, size_t levelIndex, int newest, int firstPartition, const Kernel& kernel, int lane,
                     bool twoChannels) const noexcept;

    int kernelLength = 0;
    int subBlockSize = 0;
    SpectrumMultiplyAdd::Isa isa = SpectrumMultiplyAdd::Isa::quad;
    int longestPartition = 0;
    int loadSubBlocks = 0;     // from a load until the kernel is ready
    int unitsPerLoadStep = 0;  // kernel transforms per sub-block while loading
    std::vector<Level> levels;
    std::array<Kernel, numKernels> kernels;

    // Input: the last two sub-blocks, and a ring of the last 4 x longest partition samples for later levels.
    std::array<std::vector<float>, 2> previousBlock, currentBlock;
    int position = 0;                   // samples of the current sub-block fed so far
    std::array<std::vector<float>, 2> ring;
    int ringWrite = 0;
    long long fedBlocks = 0;            // complete sub-blocks fed since reset
    std::array<Spectrum, 2> partialInput; // the current sub-block's transform so far

    std::array<std::array<std::vector<float>, 2>, numKernels> outputs;
};
}
