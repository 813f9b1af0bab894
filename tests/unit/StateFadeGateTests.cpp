#include <gtest/gtest.h>

#include "ostival/platform/StateFadeGate.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

using ostival::StateFadeGate;

namespace
{
constexpr int latency = 7;

// Runs the gate the way the processor does: a snapshot at the start of each block, then the fade, on a
// signal of constant 1 so that every output sample is the gain itself.
class GateRun
{
public:
    GateRun (double rate, int block) : sampleRate (rate), blockSize (block) {}

    /** Processes one block; returns its first output sample index. */
    int block (int channelsToFade = 2)
    {
        std::vector<float> left ((size_t) blockSize, 1.0f), right ((size_t) blockSize, 1.0f);
        float* channels[] = { left.data(), right.data() };
        gate.takeSnapshot();
        gate.process (channels, channelsToFade, blockSize, sampleRate, latency, 30.0, ready);
        ramps.push_back (gate.rampPosition());
        const int first = (int) out.size();
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back (left[(size_t) i]);
            EXPECT_EQ (left[(size_t) i], right[(size_t) i]);
        }
        return first;
    }

    /** Blocks until the request is acknowledged; returns the samples played meanwhile. */
    int untilAcknowledged (int request, int limit = 1 << 20)
    {
        const int start = (int) out.size();
        while (gate.acknowledged.load() != request && (int) out.size() - start < limit)
            block();
        return (int) out.size() - start;
    }

    /** Blocks until the gate is idle again (or a limit). */
    void untilOpen (int limit = 1 << 20)
    {
        const int start = (int) out.size();
        while ((out.empty() || out.back() < 1.0f || gate.rampPosition() < 1.0f) && (int) out.size() - start < limit)
            block();
    }

    int firstIndexFrom (int from, bool nonZero) const
    {
        for (int i = from; i < (int) out.size(); ++i)
            if ((out[(size_t) i] != 0.0f) == nonZero)
                return i;
        return (int) out.size();
    }

    StateFadeGate gate;
    bool ready = true; // the audio plays the state in force
    std::vector<float> out;
    std::vector<float> ramps;   // the ramp position after each block
    const double sampleRate;
    const int blockSize;
};

double effectiveRate (double rate) { return rate > 0.0 ? rate : 44100.0; }
// Samples until the single-precision ramp reaches 0 (5 ms) or 1 (10 ms), and the 30 ms hold.
struct Lengths
{
    double rate;
    int fadeOut, fadeIn, hold;
};
constexpr Lengths lengthTable[] = { { 22050.0, 111, 221, 662 }, { 44100.0, 221, 441, 1323 },
                                    { 48000.0, 241, 480, 1440 }, { 96000.0, 480, 961, 2880 } };

const Lengths& lengthsAt (double fs)
{
    for (const auto& l : lengthTable)
        if (l.rate == fs)
            return l;
    return lengthTable[1];
}
int fadeOutLength (double fs) { return lengthsAt (fs).fadeOut; }
int fadeInLength (double fs) { return lengthsAt (fs).fadeIn; }
int holdLength (double fs) { return lengthsAt (fs).hold + latency; }

float idealGain (double ramp) { return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * juce::jlimit (0.0, 1.0, ramp))); }
}

TEST (StateFadeGate, FadeSilenceHoldAndFadeInOverRatesAndBlocks)
{
    for (double rate : { 0.0, 22050.0, 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 17, 512 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize));
            const double fs = effectiveRate (rate);
            GateRun run (rate, blockSize);

            run.block();
            EXPECT_EQ (run.out.back(), 1.0f) << "an idle gate leaves the samples alone";

            const int start = (int) run.out.size();
            const int r = ++run.gate.request;
            run.untilAcknowledged (r);

            // Fade-out: the raised-cosine law on a ramp falling over 5 ms, silent from then on.
            const int outLength = fadeOutLength (fs);
            for (int i = 0; i < outLength - 1; ++i)
                ASSERT_NEAR (run.out[(size_t) (start + i)], idealGain (1.0 - (i + 1) / (0.005 * fs)), 2e-4f) << i;
            // The law rounds the ramp's last step to silence, so the audio falls silent a sample early at most.
            const int silentAfter = run.firstIndexFrom (start, false) - start;
            EXPECT_TRUE (silentAfter == outLength - 1 || silentAfter == outLength - 2) << silentAfter;
            if (blockSize == 1)
            {
                EXPECT_GT (run.ramps[(size_t) (start + outLength - 2)], 0.0f);
                EXPECT_EQ (run.ramps[(size_t) (start + outLength - 1)], 0.0f) << "fade-out length";
            }
            // Acknowledged at the end of the first block that ends silent, not before.
            const int blocksToSilence = (outLength - 1 + blockSize) / blockSize;
            EXPECT_EQ ((int) run.out.size() - start, blocksToSilence * blockSize);

            // Still waiting: whole blocks of exact zeros.
            const int waitingFrom = (int) run.out.size();
            for (int b = 0; b < juce::jmax (3, 600 / blockSize); ++b)
                run.block();
            EXPECT_EQ (run.firstIndexFrom (waitingFrom, true), (int) run.out.size());

            // Applied: hold of 30 ms plus the latency at silence, then a 10 ms fade-in.
            run.gate.applied = r;
            const int appliedFrom = (int) run.out.size();
            run.untilOpen();
            const int firstSound = run.firstIndexFrom (appliedFrom, true);
            EXPECT_EQ (firstSound - appliedFrom, holdLength (fs)) << "hold";
            const int inLength = fadeInLength (fs);
            for (int i = 0; i < inLength; ++i)
                ASSERT_NEAR (run.out[(size_t) (firstSound + i)], idealGain ((i + 1) / (0.010 * fs)), 2e-4f) << i;
            EXPECT_EQ (run.out[(size_t) (firstSound + inLength - 1)], 1.0f);
            if (blockSize == 1)
            {
                EXPECT_LT (run.ramps[(size_t) (firstSound + inLength - 2)], 1.0f);
                EXPECT_EQ (run.ramps[(size_t) (firstSound + inLength - 1)], 1.0f) << "fade-in length";
            }

            run.block();
            EXPECT_EQ (run.out.back(), 1.0f);
            EXPECT_EQ (run.gate.rampPosition(), 1.0f);
        }
}

TEST (StateFadeGate, GivesUpAfterAQuarterSecondOfSilenceThenIgnoresTheLateAnswer)
{
    for (int blockSize : { 1, 512 })
    {
        GateRun run (48000.0, blockSize);
        const int r = ++run.gate.request;
        run.untilAcknowledged (r);
        const int silentFrom = run.firstIndexFrom (0, false);
        run.untilOpen (48000);

        const int soundAgain = run.firstIndexFrom (silentFrom, true);
        const int silence = soundAgain - silentFrom;
        EXPECT_GT (silence, 12000 + holdLength (48000.0)) << blockSize;
        EXPECT_LE (silence, 12000 + holdLength (48000.0) + 2 * blockSize + 241) << blockSize;
        EXPECT_EQ (run.out.back(), 1.0f);
        EXPECT_EQ (run.gate.timesGivenUp(), 1) << blockSize;

        run.gate.applied = r;
        const int from = run.block();
        EXPECT_EQ (run.out[(size_t) from], 1.0f) << "an answer after giving up changes nothing";
        EXPECT_EQ (run.gate.acknowledged.load(), r);
    }
}

// While the audio does not yet play the applied state (a linear-phase kernel in the making), the
// silence lasts beyond the hold until it does, at most a second; an open gate ignores it.
TEST (StateFadeGate, HoldsSilenceUntilTheNewStatePlaysAtMostASecondBeyondTheHold)
{
    struct Case
    {
        int blockSize;
        int readyAfter; // samples of silence after the hold, -1 never
        int expectedExtra;
    };
    for (const auto& c : { Case { 1, 4800, 4800 }, Case { 512, 30000, 30000 }, Case { 1, -1, 48000 }, Case { 512, -1, 48000 } })
    {
        GateRun run (48000.0, c.blockSize);
        run.ready = false;
        run.block();
        EXPECT_EQ (run.out.back(), 1.0f) << "an open gate never waits for the audio";

        const int r = ++run.gate.request;
        run.untilAcknowledged (r);
        run.gate.applied = r;
        const int silentFrom = run.firstIndexFrom (0, false);
        const int holdEnd = silentFrom + holdLength (48000.0);
        while ((int) run.out.size() < 96000 && run.firstIndexFrom (silentFrom, true) == (int) run.out.size())
        {
            run.ready = c.readyAfter >= 0 && (int) run.out.size() >= holdEnd + c.readyAfter;
            run.block();
        }
        const int extra = run.firstIndexFrom (silentFrom, true) - holdEnd;
        EXPECT_GE (extra, c.expectedExtra) << c.blockSize;
        EXPECT_LE (extra, c.expectedExtra + 2 * c.blockSize + 2) << c.blockSize;
        run.untilOpen (48000);
        EXPECT_EQ (run.out.back(), 1.0f);
        EXPECT_EQ (run.gate.timesGivenUp(), c.readyAfter < 0 ? 1 : 0) << c.blockSize << ", ready after " << c.readyAfter;
    }
}

TEST (StateFadeGate, ARequestDuringTheFadeInFadesOutFromWhereItIs)
{
    GateRun run (48000.0, 17);
    const int first = ++run.gate.request;
    run.untilAcknowledged (first);
    run.gate.applied = first;
    while (run.gate.rampPosition() < 0.5f)
        run.block();

    const int second = ++run.gate.request;
    const int from = run.block();
    for (int i = from; i < (int) run.out.size(); ++i)
        EXPECT_LE (run.out[(size_t) i], run.out[(size_t) i - 1]) << "no jump, straight back down";
    EXPECT_GT (run.out[(size_t) from], 0.0f);
    EXPECT_EQ (run.untilAcknowledged (second) + 17 <= 17 * 9, true) << "half a ramp fades out in about 2.5 ms";

    // A request before the first was applied keeps the gate waiting for the newest one.
    const int third = ++run.gate.request;
    run.gate.applied = second;
    const int waitingFrom = run.block();
    run.block();
    EXPECT_EQ (run.firstIndexFrom (waitingFrom, true), (int) run.out.size());
    run.gate.applied = third;
    run.untilOpen();
    EXPECT_EQ (run.out.back(), 1.0f);
}

TEST (StateFadeGate, WithoutChannelsTheRampStillRunsAndAcknowledges)
{
    GateRun run (44100.0, 64);
    const int r = ++run.gate.request;
    for (int b = 0; b < 4; ++b)
        run.block (0);
    EXPECT_EQ (run.gate.acknowledged.load(), r);
    EXPECT_EQ (run.out.back(), 1.0f) << "no sample touched";
    EXPECT_EQ (run.gate.rampPosition(), 0.0f);
}

TEST (StateFadeGate, ARequestRaisedDuringABlockWaitsForTheNextBlock)
{
    StateFadeGate gate;
    std::vector<float> samples (256, 1.0f);
    float* channels[] = { samples.data() };

    gate.takeSnapshot();
    const int r = ++gate.request;   // the message thread, while the audio thread is inside the block
    gate.process (channels, 1, 256, 48000.0, 0, 30.0);
    EXPECT_EQ (samples.back(), 1.0f) << "the block is judged against the pair read at its start";
    EXPECT_EQ (gate.acknowledged.load(), 0);

    gate.takeSnapshot();
    gate.process (channels, 1, 256, 48000.0, 0, 30.0);
    EXPECT_EQ (samples.back(), 0.0f);
    EXPECT_EQ (gate.acknowledged.load(), r);
}

TEST (StateFadeGate, BypassedBlocksAcknowledgeAtOnceAndLeaveBypassSilentUntilTheHoldEnds)
{
    StateFadeGate gate;
    gate.bypassBlock();
    EXPECT_EQ (gate.rampPosition(), 1.0f) << "nothing outstanding: idle";

    const int r = ++gate.request;
    gate.bypassBlock();
    EXPECT_EQ (gate.acknowledged.load(), r);
    EXPECT_EQ (gate.rampPosition(), 0.0f);

    gate.applied = r;
    std::vector<float> samples (64, 1.0f);
    float* channels[] = { samples.data() };
    gate.takeSnapshot();
    gate.process (channels, 1, 64, 48000.0, 0, 30.0);
    EXPECT_GT (samples.back(), 0.0f) << "fades in from silence";
    EXPECT_LT (samples.back(), 1.0f);
}

TEST (StateFadeGate, BadArgumentsGiveDefinedResults)
{
    StateFadeGate gate;
    std::vector<float> samples (64, 1.0f);
    float* channels[] = { samples.data() };
    const int r = ++gate.request;
    for (int b = 0; b < 8; ++b)
    {
        gate.takeSnapshot();
        gate.process (channels, 1, 0, -1.0, -5, -30.0);   // empty blocks, negative rate, latency and hold
    }
    EXPECT_EQ (gate.acknowledged.load(), 0) << "a zero-sample block fades nothing";
    for (int b = 0; b < 8; ++b)
    {
        gate.takeSnapshot();
        gate.process (channels, 1, 64, -1.0, -5, -30.0);
    }
    EXPECT_EQ (gate.acknowledged.load(), r);
    gate.applied = r;
    std::fill (samples.begin(), samples.end(), 1.0f);
    gate.takeSnapshot();
    gate.process (channels, 1, 64, -1.0, -5, -30.0);
    EXPECT_EQ (gate.remainingHold(), 0) << "negative hold and latency count as 0";
    EXPECT_GT (samples.back(), 0.0f);
}
