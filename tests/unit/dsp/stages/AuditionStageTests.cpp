/*
 * Tests the audition stages from outside: SoloFilter's band-pass and shelf responses, its fades,
 * rerouting and jumps; AutoGain's loudness matching and its limits; ListenStage's routing and
 * crossfades; and DryDelay's exact and gliding delays. SoloFilter is driven in this order:
 * prepare, select, tune per lane or voice, then advance once per sub-block before the process
 * calls, whose second argument runs the ramp across that sub-block. soloResponseDb measures one
 * lane's response from its impulse response. runAutoGain feeds noise through a fixed gain and then
 * AutoGain, and reports the level at the end.
 */
#include <gtest/gtest.h>

#include "dsp/stages/AutoGain.h"
#include "dsp/stages/DryDelay.h"
#include "dsp/stages/ListenStage.h"
#include "dsp/stages/SoloFilter.h"

#include <array>
#include <cmath>
#include <complex>
#include <algorithm>
#include <random>

namespace
{
// Frequency response of one solo lane, from its impulse response.
double soloResponseDb (quarel::SoloFilter& filter, int lane, double frequency, double rate)
{
    // Each measurement starts from silence, so earlier calls on the same filter leave nothing in
    // the impulse response.
    filter.clearStates();
    std::complex<double> sum;
    // 2^17 = 131072 samples of the response to a unit impulse on both lanes, each weighted by
    // e^(-j 2 pi f i / rate). The sum is the response's Fourier transform at one frequency, taken
    // as complete once the tail has died out within that length.
    for (int i = 0; i < (1 << 17); ++i)
        sum += filter.process (quarel::Lanes::both (i == 0 ? 1.0 : 0.0), 1.0).get (lane) * std::polar (1.0, -2.0 * M_PI * frequency * i / rate);
    // 20 log10 of the magnitude: 0 dB is unity gain and -3.01 dB is half power.
    return 20.0 * std::log10 (std::abs (sum));
}

TEST (SoloFilter, AuditionsTheBandAroundItsCentreOrCorner)
{
    struct Case
    {
        const char* name;
        int band;
        quarel::SoloFilter::Tuning tuning;
        double rate;
        double centreOrCornerHz;
        double q; // band-pass Q; 0 for the shelves' second-order low- or high-pass
        bool lowPass;
    };
    // The first tuning field is the frequency and the third the bandwidth. The expected corners
    // are worked out from them: the 22 and 200 Hz low shelves expect 30.8 and 280 Hz (1.4 times);
    // the 5000 Hz high shelf expects 3571 Hz; the 27 kHz air shelf expects 19286 Hz at 88.2 kHz
    // but 0.4 x 44100 = 17640 Hz at 44.1 kHz.
    const Case cases[] = {
        { "bell, bandwidth 0", 3, { 1000.0, 6.0, 0.0, 0 }, 96000.0, 1000.0, 0.7, false },
        { "bell, bandwidth 10", 3, { 1000.0, 6.0, 10.0, 0 }, 96000.0, 1000.0, 3.2, false },
        { "second band low in its range", 2, { 82.0, 6.0, 5.0, 0 }, 96000.0, 100.0, 1.95, false },
        { "deep low shelf", 1, { 22.0, 6.0, 5.0, 3 }, 96000.0, 30.8, 0.0, true },
        { "low shelf", 2, { 200.0, 6.0, 5.0, 1 }, 96000.0, 280.0, 0.0, true },
        { "high shelf", 3, { 5000.0, 6.0, 5.0, 2 }, 96000.0, 5000.0 / 1.4, 0.0, false },
        { "air shelf", 4, { 27000.0, 6.0, 5.0, 4 }, 88200.0, 27000.0 / 1.4, 0.0, false },
        { "air shelf capped below the rate", 4, { 27000.0, 6.0, 5.0, 4 }, 44100.0, 0.4 * 44100.0, 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        quarel::SoloFilter filter;
        filter.prepare (c.rate);
        const quarel::SoloFilter::Tuning tunings[2] = { c.tuning, c.tuning };
        // c.band in the default routing, with the same tuning on both lanes; only lane 0 is tuned
        // and measured.
        filter.select (c.band, {}, tunings);
        filter.tune (0, c.tuning);
        filter.advance (1.0); // fully in
        const double f0 = c.centreOrCornerHz;
        if (c.q > 0.0)
        {
            EXPECT_NEAR (soloResponseDb (filter, 0, f0, c.rate), 0.0, 0.01) << "unity at the centre";
            // The half-power points of a band-pass of this Q (the design prewarps the centre only).
            const double half = f0 / (2.0 * c.q), mid = f0 * std::sqrt (1.0 + 1.0 / (4.0 * c.q * c.q));
            EXPECT_NEAR (soloResponseDb (filter, 0, mid + half, c.rate), -3.01, 0.1);
            EXPECT_NEAR (soloResponseDb (filter, 0, mid - half, c.rate), -3.01, 0.1);
        }
        else
        {
            EXPECT_NEAR (soloResponseDb (filter, 0, f0, c.rate), -3.01, 0.02) << "Butterworth corner";
            // A low-pass is checked an eighth of its corner below it. A high-pass is checked four
            // times above its corner but under 0.49 of the rate, so for the capped air shelf 4 x
            // 17640 becomes 21609 Hz.
            const double inBand = c.lowPass ? f0 / 8.0 : std::min (f0 * 4.0, 0.49 * c.rate);
            // Three octaves into the stop band, a second-order Butterworth is about 36 dB down, so
            // -30 dB leaves a margin.
            const double stopBand = c.lowPass ? f0 * 8.0 : f0 / 8.0;
            EXPECT_NEAR (soloResponseDb (filter, 0, inBand, c.rate), 0.0, 0.2);
            EXPECT_LT (soloResponseDb (filter, 0, stopBand, c.rate), -30.0);
        }
    }
}

TEST (SoloFilter, FadesPerSubBlockAndKeepsFollowingTheLastBandWhileFadingOut)
{
    quarel::SoloFilter filter;
    filter.prepare (96000.0);
    const double step = 0.25;
    EXPECT_FALSE (filter.advance (step)) << "idle before any solo";
    EXPECT_EQ (filter.getCoefs (0).m0, 1.0) << "identity until a band is soloed";

    const quarel::SoloFilter::Tuning bells[2] = { { 500.0, 0.0, 5.0, 0 }, { 800.0, 0.0, 5.0, 0 } };
    // Band 2, with each lane on its own bell at 500 and 800 Hz.
    filter.select (2, { false, false }, bells);
    filter.tune (0, bells[0]);
    filter.tune (1, bells[1]);
    EXPECT_NE (filter.getCoefs (0).a2, filter.getCoefs (1).a2) << "each lane follows its own channel";
    EXPECT_TRUE (filter.advance (step));
    // One advance of 0.25 from silence ramps the mix from 0 to 0.25 across the sub-block, so a
    // quarter of the way in it is 0.25 x 0.25.
    EXPECT_DOUBLE_EQ (filter.rampAt (0.25), 0.0625);
    EXPECT_DOUBLE_EQ (filter.rampAt (1.0), 0.25);

    // Band 0 turns the solo off; the filter keeps band 2 and still takes new tunings while it
    // fades out.
    filter.select (0, { false, false }, bells);
    EXPECT_EQ (filter.getBand(), 2);
    filter.tune (0, { 600.0, 0.0, 5.0, 0 });
    EXPECT_TRUE (filter.advance (step)) << "fading out still runs";
    // The mix target is already 0 while this sub-block still fades; the next advance returns
    // false.
    EXPECT_EQ (filter.getMix(), 0.0);
    EXPECT_FALSE (filter.advance (step));
}

// Both lanes tuned alike, the band's filter in mid and side is the one in left and right: the crossfade to
// it in the new routing, going on from the states of the filter playing, is not heard at all.
TEST (SoloFilter, AChangeOfRoutingGoesOnFromTheFilterPlaying)
{
    using quarel::SoloFilter;
    // Both lanes are tuned alike, so the filter acts the same in either routing.
    const SoloFilter::Tuning bell { 1000.0, 0.0, 5.0, 0 };
    const SoloFilter::Tuning tunings[2] = { bell, bell };
    SoloFilter plain, rerouted;
    for (auto* f : { &plain, &rerouted })
    {
        f->prepare (96000.0);
        // getRouting reads the first routing field back as midSide; both filters start in left and
        // right.
        f->select (2, { false, true }, tunings);
        f->tune (0, bell);
        f->tune (1, bell);
        f->advance (1.0); // fully in
    }
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    // midSide halves and leftRight does not, so leftRight(midSide(x)) is x again: l 0.6 and r 0.2
    // give 0.4 and 0.2, then 0.6 and 0.2.
    const auto midSide = [] (quarel::Lanes x) { return quarel::Lanes (0.5 * (x.get (0) + x.get (1)), 0.5 * (x.get (0) - x.get (1))); };
    const auto leftRight = [] (quarel::Lanes x) { return quarel::Lanes (x.get (0) + x.get (1), x.get (0) - x.get (1)); };
    double worst = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        const bool inMidSide = block >= 10;
        // From block 10 on, the rerouted filter is fed mid and side and its output is decoded,
        // while plain stays in left and right.
        if (block == 10)
        {
            rerouted.select (2, { true, true }, tunings);
            EXPECT_EQ (rerouted.getRouting (SoloFilter::leaving).midSide, false) << "the filter leaving keeps its routing";
            rerouted.tune (0, bell);
            rerouted.tune (1, bell);
        }
        plain.advance (0.25);
        rerouted.advance (0.25);
        for (int i = 0; i < 64; ++i)
        {
            const quarel::Lanes x (noise (rng), noise (rng));
            // (i + 1) / 64 reaches 1 at the sub-block's last sample.
            const auto expected = plain.process (x, (i + 1) / 64.0);
            const auto heard = inMidSide ? leftRight (rerouted.process (midSide (x), (i + 1) / 64.0)) : rerouted.process (x, (i + 1) / 64.0);
            for (int lane = 0; lane < 2; ++lane)
                worst = std::max (worst, std::abs (heard.get (lane) - expected.get (lane)));
        }
    }
    EXPECT_LT (worst, 1.0e-12);
    EXPECT_TRUE (rerouted.getRouting().midSide);
}

// A band that jumps (a change too large to glide) is another filter: the one playing keeps its tuning and
// leaves while one on the new tuning comes in; a further jump waits for that crossfade. A jump that leaves
// the filter as it is (a shelf's bandwidth) changes nothing.
TEST (SoloFilter, AJumpOfTheBandCrossfadesToAFilterOnTheNewTuning)
{
    using quarel::SoloFilter;
    const double rate = 96000.0;
    const auto both = [] (SoloFilter::Tuning t) { return std::array<SoloFilter::Tuning, 2> { t, t }; };
    // For every voice holding a band, holdOnJump sees the new tunings before select; then every
    // voice and lane is tuned to them.
    const auto jumpTo = [] (SoloFilter& f, const std::array<SoloFilter::Tuning, 2>& t) {
        const SoloFilter::Tuning tunings[2] = { t[0], t[1] };
        for (int voice = 0; voice < SoloFilter::numVoices; ++voice)
            if (f.getBand (voice) != 0)
                f.holdOnJump (voice, tunings);
        f.select (3, {}, tunings);
        for (int voice = 0; voice < SoloFilter::numVoices; ++voice)
            for (int lane = 0; lane < 2; ++lane)
                f.tune (voice, lane, t[(size_t) lane]);
    };
    const SoloFilter::Tuning low { 220.0, 6.0, 5.0, 0 }, high { 10000.0, 6.0, 5.0, 0 }, narrow { 10000.0, 6.0, 0.0, 0 };

    SoloFilter filter;
    filter.prepare (rate);
    jumpTo (filter, both (low));
    filter.jumpToTarget();
    filter.advance (0.25);
    // 220 Hz to 10 kHz is taken as a jump: a voice on the new tuning comes in while the old one,
    // still on band 3, leaves.
    jumpTo (filter, both (high));
    EXPECT_EQ (filter.getCoefs (0), SoloFilter::design (3, high, rate)) << "the new filter plays the new tuning";
    EXPECT_EQ (filter.getBand (SoloFilter::leaving), 3) << "the old one leaves";
    filter.advance (0.25);
    EXPECT_DOUBLE_EQ (filter.getMix(), 0.25);

    // narrow differs from high only in bandwidth; during the running crossfade, voice 0 stays on
    // high.
    jumpTo (filter, both (narrow));
    EXPECT_EQ (filter.getCoefs (0), SoloFilter::design (3, high, rate)) << "a further jump waits for the crossfade";
    // Three more quarters complete the crossfade, and only then does the same jump start a new one
    // from mix 0.
    for (int k = 0; k < 3; ++k)
        filter.advance (0.25);
    jumpTo (filter, both (narrow));
    EXPECT_EQ (filter.getCoefs (0), SoloFilter::design (3, narrow, rate));
    EXPECT_DOUBLE_EQ (filter.getMix(), 0.0) << "and then crossfades";

    SoloFilter shelf;
    shelf.prepare (rate);
    // A shelf (fourth field 2) whose bandwidth goes from 5 to 0: no voice leaves and the mix stays
    // at 1.
    jumpTo (shelf, both ({ 8200.0, 6.0, 5.0, 2 }));
    shelf.jumpToTarget();
    shelf.advance (0.25);
    jumpTo (shelf, both ({ 8200.0, 6.0, 0.0, 2 }));
    EXPECT_EQ (shelf.getBand (SoloFilter::leaving), 0) << "a shelf's bandwidth leaves its filter as it is";
    EXPECT_DOUBLE_EQ (shelf.getMix(), 1.0);
}

struct AutoGainRun
{
    double outputLevelDb; // output against input, over the last 100 ms
    // The extremes of the gain, read after each 512-sample block.
    double maxGain, minGain;
};

// A pink-ish noise input through a fixed broadband gain, then auto gain.
AutoGainRun runAutoGain (double eqGain, double seconds, double rate = 48000.0)
{
    quarel::AutoGain autoGain;
    autoGain.prepare (rate);
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    juce::AudioBuffer<float> dry (2, 512), out (2, 512);
    float lowL = 0.0f, lowR = 0.0f;
    double sumIn = 0.0, sumOut = 0.0, maxGain = 0.0, minGain = 100.0;
    // 3 s at 48 kHz gives 144000 / 512 = 281.25, so 281 blocks.
    const int blocks = (int) (seconds * rate / 512.0);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            // A one-pole low-pass of the noise on each channel, plus white noise, tilts the
            // spectrum down.
            lowL += 0.05f * (noise (rng) - lowL);
            lowR += 0.05f * (noise (rng) - lowR);
            dry.setSample (0, i, lowL + 0.3f * noise (rng));
            dry.setSample (1, i, lowR + 0.3f * noise (rng));
        }
        out.makeCopyOf (dry, true);
        out.applyGain ((float) eqGain);
        autoGain.process (dry.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 512, { true });
        maxGain = std::max (maxGain, autoGain.getGain());
        minGain = std::min (minGain, autoGain.getGain());
        // The last (int) 9.375 = 9 blocks, or 96 ms, feed the level sums.
        if (b >= blocks - (int) (0.1 * rate / 512.0))
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    sumIn += dry.getSample (c, i) * dry.getSample (c, i);
                    sumOut += out.getSample (c, i) * out.getSample (c, i);
                }
    }
    // 10 log10 of the power ratio: 0 dB when out has come back to the input's loudness.
    return { 10.0 * std::log10 (sumOut / sumIn), maxGain, minGain };
}

TEST (AutoGain, BringsABoostBackToTheInputLoudnessWithinThreeSeconds)
{
    // A factor of 2 is +6 dB and 0.5 is -6 dB; each must be undone to within 0.5 dB after 3 s.
    const auto boosted = runAutoGain (2.0, 3.0);
    EXPECT_NEAR (boosted.outputLevelDb, 0.0, 0.5);
    const auto cut = runAutoGain (0.5, 3.0);
    EXPECT_NEAR (cut.outputLevelDb, 0.0, 0.5);
}

TEST (AutoGain, NeverCorrectsBeyondTwelveDecibels)
{
    // A factor of 8 (+18 dB) can only be brought down to 8 x 0.25 = 2, leaving +6.02 dB.
    const auto loud = runAutoGain (8.0, 4.0);
    EXPECT_GE (loud.minGain, 0.25);
    EXPECT_NEAR (loud.outputLevelDb, 20.0 * std::log10 (8.0 * 0.25), 0.1);
    // A factor of 1/8 (-18 dB), with a gain of at most 4, leaves 0.5, or -6.02 dB.
    const auto quiet = runAutoGain (1.0 / 8.0, 4.0);
    EXPECT_LE (quiet.maxGain, 4.0);
    EXPECT_NEAR (quiet.outputLevelDb, 20.0 * std::log10 (4.0 / 8.0), 0.1);
}

TEST (AutoGain, HoldsOnSilenceAndRampsOutWhenSwitchedOff)
{
    quarel::AutoGain autoGain;
    autoGain.prepare (48000.0);
    juce::AudioBuffer<float> dry (2, 480), out (2, 480);
    dry.clear();
    out.clear();
    // 480 samples at 48 kHz are 10 ms, half of the 20 ms engage ramp.
    autoGain.process (dry.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 480, { true });
    EXPECT_EQ (autoGain.getGain(), 1.0) << "silence holds the follower";
    EXPECT_NEAR (autoGain.getEngage(), 0.5, 1e-9) << "engages over 20 ms";

    // Switched off it fades out over the same 20 ms and then costs nothing.
    autoGain.process (dry.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 480, { false });
    EXPECT_NEAR (autoGain.getEngage(), 0.0, 1e-12);
    // A one-sample block while off leaves engage at exactly 0.
    autoGain.process (dry.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 1, { false });
    EXPECT_EQ (autoGain.getEngage(), 0.0);
    // A marker in out that must come back untouched while the stage is off.
    out.setSample (0, 0, 0.5f);
    autoGain.process (dry.getArrayOfReadPointers(), out.getArrayOfWritePointers(), 2, 480, { false });
    EXPECT_EQ (out.getSample (0, 0), 0.5f);
}

TEST (ListenStage, RoutesOneSideToBothOutputs)
{
    struct Case
    {
        int listen;
        bool midSide;
        float left, right;
    };
    // In M/S, the mid is (0.6 + 0.2) / 2 = 0.4 and the side (0.6 - 0.2) / 2 = 0.2; listen 0 leaves
    // both channels as they are.
    const float l = 0.6f, r = 0.2f;
    for (const auto& c : { Case { 1, false, l, l }, Case { 2, false, r, r }, Case { 1, true, 0.4f, 0.4f },
                           Case { 2, true, 0.2f, 0.2f }, Case { 0, true, l, r } })
    {
        SCOPED_TRACE (testing::Message() << "listen " << c.listen << (c.midSide ? " M/S" : " L/R"));
        quarel::ListenStage listen;
        listen.prepare (48000.0);
        std::vector<float> left (960, l), right (960, r);
        // 960 samples, or 20 ms, starting from the state after prepare, where each output carries
        // its own input.
        listen.process (left.data(), right.data(), 960, { c.listen, c.midSide });
        EXPECT_FLOAT_EQ (left[0], l) << "the crossfade starts from both";
        // Halfway through the crossfade, 240 samples (5 ms) in.
        EXPECT_NEAR (left[240], l + (c.left - l) * 0.5f, 1e-4f);
        EXPECT_FLOAT_EQ (left[959], c.left);
        EXPECT_FLOAT_EQ (right[959], c.right);
    }
}

// Listening to A, L/R to M/S changes what A is (left, then mid): the outputs crossfade from one to the other.
TEST (ListenStage, AChannelModeChangeWhileListeningCrossfades)
{
    quarel::ListenStage listen;
    listen.prepare (48000.0);
    // Starts settled on left in L/R, with no crossfade pending.
    listen.jumpTo ({ 1, false });
    const float l = 0.6f, r = 0.2f, mid = 0.4f;
    std::vector<float> heard;
    for (int i = 0; i < 1000; ++i)
    {
        float left = l, right = r;
        // One-sample blocks; the mode turns to M/S at sample 100 while listen stays on 1.
        listen.process (&left, &right, 1, { 1, i >= 100 });
        EXPECT_EQ (left, right);
        heard.push_back (left);
    }
    EXPECT_FLOAT_EQ (heard[99], l) << "left on both until the change";
    EXPECT_NEAR (heard[100], l, 0.001f) << "no jump";
    // Halfway, 240 samples after the change: between 0.6 and 0.4, so 0.5.
    EXPECT_NEAR (heard[100 + 240], 0.5f * (l + mid), 0.001f);
    EXPECT_FLOAT_EQ (heard[999], mid) << "then the mid on both";
}

TEST (ListenStage, ChoiceMadeDuringACrossfadeWaitsForIt)
{
    quarel::ListenStage listen;
    listen.prepare (48000.0);
    // Left 1, right 0: view A puts 1 on both outputs, view B 0.
    std::vector<float> rightOut;
    for (int i = 0; i < 2000; ++i)
    {
        float left = 1.0f, right = 0.0f;
        // Listen 1 for the first 240 samples, then 2, which arrives midway through the fade to 1.
        listen.process (&left, &right, 1, { i < 240 ? 1 : 2, false });
        rightOut.push_back (right);
    }
    const auto reachedA = std::find (rightOut.begin(), rightOut.end(), 1.0f);
    ASSERT_NE (reachedA, rightOut.end()) << "the fade to A completes first";
    // The fade to A runs its full course, at least 480 samples from the start, before the fade to
    // B begins, and it rises without turning back.
    EXPECT_GE (reachedA - rightOut.begin(), 479);
    EXPECT_TRUE (std::is_sorted (rightOut.begin(), reachedA));
    EXPECT_EQ (rightOut.back(), 0.0f) << "then it fades on to B";
    // Halfway down from 1 to 0, 240 samples after A was reached.
    EXPECT_NEAR (*(reachedA + 240), 0.5f, 0.01f);
}

TEST (DryDelay, DelaysByTheLatencyAndStaysContinuousWhenItChanges)
{
    quarel::DryDelay delay;
    // Maximum latency 16, second argument 32, starting latency 0.
    delay.prepare (16, 32, 0);
    juce::AudioBuffer<float> buffer (2, 64);
    auto ramp = [&] (int start)
    {
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, (float) (start + i + 1));
    };

    ramp (0);
    delay.process (buffer.getArrayOfWritePointers(), 1, 64);
    EXPECT_EQ (buffer.getSample (0, 10), 11.0f) << "latency 0 passes the input";

    // The new latency glides: the next block reads the ramp somewhere between 0 and 5 samples
    // back.
    delay.setLatency (5);
    ramp (64);
    delay.process (buffer.getArrayOfWritePointers(), 1, 64);
    for (int i = 0; i < 64; ++i)
    {
        // A ramp read at a delay gliding from 0 to 5 samples: never silent, never jumping.
        const float x = (float) (64 + i + 1);
        EXPECT_LE (buffer.getSample (0, i), x);
        EXPECT_GE (buffer.getSample (0, i), x - 5.0f);
        if (i > 0)
        {
            EXPECT_LE (std::abs (buffer.getSample (0, i) - buffer.getSample (0, i - 1)), 1.2f);
        }
    }
    // By the block's end the glide is done: 128 - 5 = 123, exactly 5 samples back.
    EXPECT_EQ (buffer.getSample (0, 63), (float) (64 + 63 + 1 - 5));

    delay.setLatency (2);
    ramp (128);
    delay.process (buffer.getArrayOfWritePointers(), 1, 64);
    // Going down to 2 also ends settled: 192 - 2 = 190.
    EXPECT_EQ (buffer.getSample (0, 63), (float) (128 + 63 + 1 - 2));
}
}

// Steady latency: whatever the ring size and piece lengths, every sample comes out exactly latency samples later.
TEST (DryDelay, SteadyLatencyIsAnExactDelayForAnyPieceLength)
{
    for (const int maxLatency : { 16, 4000 })
        for (const int latency : { 0, 3, 16 })
        {
            SCOPED_TRACE (juce::String (maxLatency) + " " + juce::String (latency));
            quarel::DryDelay delay;
            // The latency is set at prepare, so there is no glide.
            delay.prepare (maxLatency, 32, latency);
            juce::AudioBuffer<float> buffer (2, 200);
            int t = 0;
            // Piece lengths go up to 200, above both the 32 given to prepare and a maxLatency of
            // 16.
            for (const int length : { 1, 7, 64, 100, 200, 13, 64, 64, 200, 5 })
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        buffer.setSample (c, i, (float) ((t + i + 1) * (c == 0 ? 1 : -1)));
                delay.process (buffer.getArrayOfWritePointers(), 2, length);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                    {
                        const int source = t + i - latency;
                        // Until latency samples have gone in, the output is the silence the delay
                        // starts with.
                        const float expected = source < 0 ? 0.0f : (float) ((source + 1) * (c == 0 ? 1 : -1));
                        ASSERT_EQ (buffer.getSample (c, i), expected) << "sample " << t + i << " channel " << c;
                    }
                t += length;
            }
        }
}
