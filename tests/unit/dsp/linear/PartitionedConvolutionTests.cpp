/*
 * Checks that the partitioned convolution gives the same output as a direct convolution summed in
 * double, within 2e-5. Random stereo kernels and noise go through prepare, load, finishLoading and
 * setRunning. The input is then fed to process piece by piece, and after each piece output(slot,
 * lane) is read for the samples just produced. render cuts the input so that no piece crosses a
 * sub-block boundary, and expectMatchesDirect compares every seventh sample. The tests vary the
 * cut, the mid/side flag, mono input, a second slot loaded while the first plays, explicit plans
 * and the engine's own larger kernels.
 */
#include <gtest/gtest.h>

#include "dsp/linear/PartitionedConvolution.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Small enough for a direct reference, long enough for three levels of partitions (16, 64, 256).
constexpr int taps = 2048;
// The sub-block passed to prepare; render never hands process more than this in one call.
constexpr int subBlock = 16;
// Almost six kernel lengths, so most checked samples see the whole kernel.
constexpr int length = 12000;

using Kernel = std::vector<std::vector<float>>;

Kernel randomKernel (juce::int64 seed)
{
    juce::Random random (seed);
    Kernel k (2, std::vector<float> ((size_t) taps));
    for (auto& lane : k)
        for (int i = 0; i < taps; ++i)
            lane[(size_t) i] = (2.0f * random.nextFloat() - 1.0f) * std::exp (-(float) i / 700.0f);
    return k;
}

// length samples, uniform in [-1, 1) and repeatable by seed.
std::vector<float> noise (juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = 2.0f * random.nextFloat() - 1.0f;
    return x;
}

// The reference output at sample n. The condition k <= n treats samples before the start as zero,
// so n = 5 sums only six taps.
double direct (const std::vector<float>& h, const std::vector<float>& x, int n)
{
    double sum = 0.0;
    for (int k = 0; k < taps && k <= n; ++k)
        sum += (double) h[(size_t) k] * x[(size_t) (n - k)];
    return sum;
}

// Left and right are independent noise. mid and side are the half sum and half difference, the
// expected inputs of lanes 0 and 1 when kernels are loaded as mid/side.
struct Input
{
    std::vector<float> left = noise (1), right = noise (2);
    std::vector<float> mid, side;
    Input()
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            mid.push_back (0.5f * (left[i] + right[i]));
            side.push_back (0.5f * (left[i] - right[i]));
        }
    }
};

// Feeds the input in pieces of the given sizes, never across a sub-block as the engine feeds it;
// before each piece, beforePiece may load kernels. Returns kernel slot k's output per lane.
std::vector<std::vector<float>> render (quarel::PartitionedConvolution& conv, const Input& in, int k, const std::vector<int>& pieces,
                                        bool twoChannels = true, const std::function<void (int)>& beforePiece = {})
{
    std::vector<std::vector<float>> out (2);
    size_t next = 0;
    for (int start = 0; start < length;)
    {
        if (beforePiece)
            beforePiece (start);
        // Samples left before the next sub-block boundary. For example, start = 21 gives 16 - 5 =
        // 11, so a piece of 16 is cut to 11.
        const int room = subBlock - start % subBlock;
        // The piece sizes repeat in turn, and each is clipped by the room and by the samples left.
        const int n = std::min ({ pieces[next++ % pieces.size()], room, length - start });
        // Gives process a right channel to read when only one channel is fed.
        const std::vector<float> silent ((size_t) n, 0.0f);
        conv.process (in.left.data() + start, twoChannels ? in.right.data() + start : silent.data(), n, twoChannels);
        for (int lane = 0; lane < 2; ++lane)
            out[(size_t) lane].insert (out[(size_t) lane].end(), conv.output (k, lane), conv.output (k, lane) + n);
        start += n;
    }
    return out;
}

// from skips a run-in before which the output is not yet expected to match. Only every seventh
// sample is checked, against an absolute bound.
void expectMatchesDirect (const std::vector<std::vector<float>>& out, const Kernel& h, const std::vector<float>& a, const std::vector<float>& b,
                          int from, const std::string& what)
{
    double worst = 0.0;
    for (int n = from; n < length; n += 7)
    {
        worst = std::max (worst, std::abs (out[0][(size_t) n] - direct (h[0], a, n)));
        worst = std::max (worst, std::abs (out[1][(size_t) n] - direct (h[1], b, n)));
    }
    EXPECT_LT (worst, 2.0e-5) << what;
}

// finishLoading completes slot 0 before it is set running, so the engine is compared from sample
// 0.
quarel::PartitionedConvolution prepared (const Kernel& h, bool midSide = false)
{
    quarel::PartitionedConvolution conv;
    conv.prepare (taps, subBlock);
    const float* p[2] = { h[0].data(), h[1].data() };
    conv.load (0, p, midSide);
    conv.finishLoading (0);
    conv.setRunning (0, true);
    return conv;
}
}

TEST (PartitionedConvolution, EqualsDirectConvolutionForEveryWayOfCuttingTheInput)
{
    const Input in;
    const auto h = randomKernel (3);
    const std::pair<const char*, std::vector<int>> cuts[] = {
        { "whole sub-blocks", { subBlock } }, { "single samples", { 1 } }, { "pieces of 7", { 7 } }, { "changing pieces", { 3, 16, 1, 9, 5, 16, 2 } },
    };
    for (const auto& [name, pieces] : cuts)
    {
        // A fresh engine for each cut, so that no state carries over from the previous one.
        auto conv = prepared (h);
        expectMatchesDirect (render (conv, in, 0, pieces), h, in.left, in.right, 0, name);
    }
}

TEST (PartitionedConvolution, MidSideKernelsReadTheInputEncodedAndMonoInputRunsAsLeftAndRight)
{
    const Input in;
    const auto h = randomKernel (4);
    auto midSide = prepared (h, true);
    // Lane 0 must equal h[0] applied to mid and lane 1 h[1] applied to side, showing that mid/side
    // kernels see the encoded input.
    expectMatchesDirect (render (midSide, in, 0, { 5, subBlock }), h, in.mid, in.side, 0, "mid/side");

    auto mono = prepared (h, true);
    const std::vector<float> silence ((size_t) length, 0.0f);
    // With the two-channel flag off, a mid/side engine must give h[0] applied to left on lane 0
    // and silence on lane 1.
    expectMatchesDirect (render (mono, in, 0, { subBlock }, false), h, in.left, silence, 0, "mono");
}

// A second kernel loaded while the first plays, transformed a slice per sub-block and switched on to
// run: its output is exact after the run-in, and the first kernel's output never falters meanwhile.
TEST (PartitionedConvolution, KernelLoadedWhileAnotherPlaysIsExactAfterItsRunIn)
{
    const Input in;
    const auto first = randomKernel (5);
    const auto second = randomKernel (6);
    const float* p[2] = { second[0].data(), second[1].data() };

    for (const int loadAt : { 2048, 2048 + 3 * subBlock, 2048 + 5 })  // at the longest partition's boundary, and off it
    {
        auto conv = prepared (first);
        // The start of the piece before which slot 1 was first found ready and set running.
        int runningFrom = -1;
        bool loaded = false;
        const auto firstOut = render (conv, in, 0, { 5, subBlock, 11 }, true, [&] (int start) {
            if (start >= loadAt && ! loaded)
            {
                conv.load (1, p, false);
                loaded = true;
            }
            if (conv.isReady (1) && runningFrom < 0)
            {
                conv.setRunning (1, true);
                runningFrom = start;
            }
        });
        expectMatchesDirect (firstOut, first, in.left, in.right, 0, "playing kernel, load at " + std::to_string (loadAt));
        // A load is not ready at once: it becomes ready only some pieces later.
        ASSERT_GT (runningFrom, loadAt);

        // The same run again, now keeping the second kernel's output.
        auto again = prepared (first);
        // runningFrom is kept from the first run. Both runs share the input, the pieces and the
        // load point, and the check at the end relies on slot 1 becoming ready at the same start.
        loaded = false;
        const auto out = render (again, in, 1, { 5, subBlock, 11 }, true, [&] (int start) {
            if (start >= loadAt && ! loaded)
            {
                again.load (1, p, false);
                loaded = true;
            }
            if (again.isReady (1) && ! again.isRunning (1))
                again.setRunning (1, true);
        });
        // The new kernel is checked only from runInSamples after it started running.
        expectMatchesDirect (out, second, in.left, in.right, runningFrom + again.runInSamples(), "new kernel, load at " + std::to_string (loadAt));
    }
}

// Plans of one level up to six: each level's start, partition count and output schedule must add up to
// the whole kernel, with no tap counted twice or missed.
TEST (PartitionedConvolution, EveryPlanEqualsDirectConvolution)
{
    const Input in;
    const auto h = randomKernel (7);
    // Four plans of one, two, three and six levels. The message names the level count from
    // getNumLevels.
    const quarel::PartitionedConvolution::Plan plans[] = { { 1 }, { 1, 8 }, { 1, 4, 32 }, { 1, 2, 4, 8, 16, 32 } };
    for (const auto& plan : plans)
    {
        quarel::PartitionedConvolution conv;
        conv.prepare (taps, subBlock, plan);
        const float* p[2] = { h[0].data(), h[1].data() };
        conv.load (0, p, false);
        conv.finishLoading (0);
        conv.setRunning (0, true);
        expectMatchesDirect (render (conv, in, 0, { 5, subBlock }), h, in.left, in.right, 0, std::to_string (conv.getNumLevels()) + " levels");
    }
}

// The engine's own kernel lengths and sub-blocks, with the plans they run, at points past the whole kernel.
TEST (PartitionedConvolution, EngineKernelsEqualDirectConvolutionWithTheirPlans)
{
    for (const auto& [kernelLength, block] : { std::pair<int, int> { 16384, 128 }, { 16384, 64 }, { 32768, 64 } })
    {
        juce::Random random (kernelLength + block);
        std::vector<std::vector<float>> h (2, std::vector<float> ((size_t) kernelLength));
        for (auto& lane : h)
            for (auto& t : lane)
                t = (2.0f * random.nextFloat() - 1.0f) * 0.01f;
        // Forty blocks past the kernel length, so every checked output has a full history of
        // kernelLength samples.
        const int total = kernelLength + 40 * block;
        std::vector<float> x[2] = { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
        for (auto& lane : x)
            for (auto& v : lane)
                v = 2.0f * random.nextFloat() - 1.0f;

        quarel::PartitionedConvolution conv;
        conv.prepare (kernelLength, block);
        const float* p[2] = { h[0].data(), h[1].data() };
        conv.load (0, p, false);
        conv.finishLoading (0);
        conv.setRunning (0, true);

        double worst = 0.0;
        for (int start = 0; start < total; start += block)
        {
            conv.process (x[0].data() + start, x[1].data() + start, block, true);
            for (int lane = 0; lane < 2; ++lane)
                for (int i = start >= kernelLength ? 0 : block; i < block; i += 13)
                {
                    double sum = 0.0;
                    for (int k = 0; k < kernelLength; ++k)
                        sum += (double) h[(size_t) lane][(size_t) k] * x[lane][(size_t) (start + i - k)];
                    worst = std::max (worst, std::abs (conv.output (0, lane)[i] - sum));
                }
        }
        EXPECT_LT (worst, 1.0e-5) << kernelLength << " taps, sub-block " << block << ", " << conv.getNumLevels() << " levels";
    }
}
