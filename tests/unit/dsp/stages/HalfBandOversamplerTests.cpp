#include <gtest/gtest.h>

#include "dsp/Engine.h"
#include "dsp/stages/HalfBandOversampler.h"

#include <cmath>
#include <vector>

namespace
{
using Reference = juce::dsp::Oversampling<float>;

// Noise with a loud sine and a stretch of silence, so that the recursions see both big values and decay.
float testSignal (int channel, int i, juce::Random& random)
{
    if (i % 3000 > 2500)
        return 0.0f;
    return 0.8f * (float) std::sin (0.013 * (i + 97 * channel)) + 0.2f * (2.0f * random.nextFloat() - 1.0f);
}

// Blocks of changing size through both oversamplers, with a nonlinearity at the high rate as the stages
// apply; every upsampled and every downsampled value is compared.
void expectSameAsReference (int channels, int factorLog2, int maxBlock)
{
    Reference reference ((size_t) channels, (size_t) factorLog2, Reference::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing ((size_t) maxBlock);
    quarel::HalfBandOversampler ours (channels, factorLog2, maxBlock);
    EXPECT_NEAR (ours.getLatencyInSamples(), reference.getLatencyInSamples(), 1.0e-5f);
    EXPECT_EQ (ours.getFactor(), (int) reference.getOversamplingFactor());

    juce::AudioBuffer<float> a (channels, maxBlock), b (channels, maxBlock);
    juce::Random random (7);
    const int sizes[] = { maxBlock, 1, 17, maxBlock / 2, 3 };
    int t = 0;
    double worstUp = 0.0, worstDown = 0.0;
    for (int round = 0; round < 60; ++round)
    {
        const int n = sizes[round % 5];
        for (int i = 0; i < n; ++i, ++t)
            for (int c = 0; c < channels; ++c)
                a.setSample (c, i, testSignal (c, t, random));
        b.makeCopyOf (a, true);

        juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        auto upA = reference.processSamplesUp (blockA);
        auto upB = ours.processSamplesUp (blockB);
        ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < upA.getNumSamples(); ++i)
            {
                worstUp = std::max (worstUp, (double) std::abs (upA.getSample (c, (int) i) - upB.getSample (c, (int) i)));
                upA.setSample (c, (int) i, std::tanh (2.0f * upA.getSample (c, (int) i)));
                upB.setSample (c, (int) i, std::tanh (2.0f * upB.getSample (c, (int) i)));
            }
        reference.processSamplesDown (blockA);
        ours.processSamplesDown (blockB);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                worstDown = std::max (worstDown, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));
    }
    EXPECT_LE (worstUp, 1.0e-6) << channels << " channels, factor " << (1 << factorLog2);
    EXPECT_LE (worstDown, 1.0e-6) << channels << " channels, factor " << (1 << factorLog2);
}
}

TEST (HalfBandOversampler, GivesTheSameSamplesAndLatencyAsJuceOversampling)
{
    for (int factorLog2 : { 1, 2 })
        for (int channels : { 1, 2, 4 })
            expectSameAsReference (channels, factorLog2, 128);
}

TEST (HalfBandOversampler, ResetStartsFromSilenceLikeAFreshOne)
{
    quarel::HalfBandOversampler used (2, 2, 64), fresh (2, 2, 64);
    juce::AudioBuffer<float> x (2, 64), y (2, 64);
    for (int i = 0; i < 64; ++i)
        x.setSample (0, i, 1.0f), x.setSample (1, i, -0.5f);
    juce::dsp::AudioBlock<float> bx (x);
    used.processSamplesUp (bx);
    used.processSamplesDown (bx);
    used.reset();

    x.clear();
    x.setSample (0, 0, 1.0f);
    y.makeCopyOf (x);
    juce::dsp::AudioBlock<float> by (y);
    used.processSamplesUp (bx);
    used.processSamplesDown (bx);
    fresh.processSamplesUp (by);
    fresh.processSamplesDown (by);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (x.getSample (c, i), y.getSample (c, i));
}

// The engine's latency table at every rate: the EQ's own 2x stage below 88 kHz and the drive and iron
// oversamplers of 2x and 4x, as JUCE's oversamplers of the same design report them.
TEST (HalfBandOversampler, EngineLatencyTableMatchesJuceOversamplingAtEveryRate)
{
    const auto latencyOf = [] (int factorLog2) {
        return (double) Reference (1, (size_t) factorLog2, Reference::filterHalfBandPolyphaseIIR, false, false).getLatencyInSamples();
    };
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        quarel::Engine engine;
        engine.prepare (rate, 512);
        const int factor = rate < 88000.0 ? 2 : 1;
        const double eq = factor == 2 ? latencyOf (1) : 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const double stages = k == 0 ? 0.0 : 2.0 * latencyOf (k) / factor;
            EXPECT_EQ (engine.getLatencyTable()[(size_t) k], (int) std::nearbyint (eq + stages)) << rate << " Hz, choice " << k;
        }
    }
}

namespace
{
// One channel of the polyphase half-band structure, one float at a time: the direct path's allpass
// sections, then the delayed path's without its leading one-sample delay, each y = c x + s, s = x - c y.
struct ScalarHalfBand
{
    std::vector<float> coefficients, states;
    int direct = 0;
    float delayDown = 0.0f;

    ScalarHalfBand (float transitionWidth, float stopbandDb)
    {
        const auto s = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
        for (auto* section : s.directPath)
            coefficients.push_back (section->coefficients[0]);
        direct = (int) coefficients.size();
        for (int i = 1; i < s.delayedPath.size(); ++i)
            coefficients.push_back (s.delayedPath.getObjectPointer (i)->coefficients[0]);
        states.assign (coefficients.size(), 0.0f);
    }

    float chain (int begin, int end, float x)
    {
        for (int n = begin; n < end; ++n)
        {
            const float y = coefficients[(size_t) n] * x + states[(size_t) n];
            states[(size_t) n] = x - coefficients[(size_t) n] * y;
            x = y;
        }
        return x;
    }

    void up (float x, float* out)
    {
        out[0] = chain (0, direct, x);
        out[1] = chain (direct, (int) coefficients.size(), x);
    }

    // As the oversampler does after each block, so that the recursions never run on denormals.
    void snapStates()
    {
        for (auto& s : states)
            if (! (s < -1.0e-8f || s > 1.0e-8f))
                s = 0.0f;
    }

    float down (const float* in)
    {
        const float d = chain (0, direct, in[0]);
        const float out = (delayDown + d) * 0.5f;
        delayDown = chain (direct, (int) coefficients.size(), in[1]);
        return out;
    }
};

// The oversampler's normal-quality stages for one channel: the first (steepest) and, for 4x, the second.
struct ScalarOversampler
{
    std::vector<ScalarHalfBand> up, down;

    explicit ScalarOversampler (int factorLog2)
    {
        for (int k = 0; k < factorLog2; ++k)
        {
            const float scale = k == 0 ? 0.5f : 1.0f;
            up.emplace_back (0.12f * scale, -70.0f + 8.0f * (float) k);
            down.emplace_back (0.15f * scale, -60.0f + 8.0f * (float) k);
        }
    }

    std::vector<float> processUp (std::vector<float> x)
    {
        for (auto& stage : up)
        {
            std::vector<float> y (2 * x.size());
            for (size_t i = 0; i < x.size(); ++i)
                stage.up (x[i], &y[2 * i]);
            stage.snapStates();
            x = std::move (y);
        }
        return x;
    }

    std::vector<float> processDown (std::vector<float> x)
    {
        for (auto stage = down.rbegin(); stage != down.rend(); ++stage)
        {
            std::vector<float> y (x.size() / 2);
            for (size_t i = 0; i < y.size(); ++i)
                y[i] = stage->down (&x[2 * i]);
            stage->snapStates();
            x = std::move (y);
        }
        return x;
    }
};
}

// The vector paths (channels side by side, section counts fixed at compile time) round every value exactly
// as the structure run one float at a time: equal samples, up and down or straight through, whatever the
// block sizes.
TEST (HalfBandOversampler, EverySampleEqualsTheStructureRunOneFloatAtATime)
{
    for (int factorLog2 : { 1, 2 })
        for (int channels : { 1, 2, 4 })
        {
            constexpr int maxBlock = 128;
            quarel::HalfBandOversampler ours (channels, factorLog2, maxBlock);
            std::vector<ScalarOversampler> scalar ((size_t) channels, ScalarOversampler (factorLog2));
            juce::AudioBuffer<float> buffer (channels, maxBlock);
            juce::Random random (5);
            int t = 0, mismatches = 0;
            for (int round = 0; round < 40; ++round)
            {
                const int sizes[] = { maxBlock, 1, 17, 64, 3 };
                const int n = sizes[round % 5];
                std::vector<std::vector<float>> expectedUp;
                for (int c = 0; c < channels; ++c)
                {
                    std::vector<float> x ((size_t) n);
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (c, i, x[(size_t) i] = testSignal (c, t + i, random));
                    expectedUp.push_back (scalar[(size_t) c].processUp (x));
                }
                t += n;

                juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                if (round % 4 == 3)
                {
                    // Straight up and down, as for a block nothing is done to at the high rate.
                    ours.processSamplesUpAndDown (block);
                    for (int c = 0; c < channels; ++c)
                    {
                        const auto expectedDown = scalar[(size_t) c].processDown (expectedUp[(size_t) c]);
                        for (int i = 0; i < n; ++i)
                            mismatches += buffer.getSample (c, i) != expectedDown[(size_t) i];
                    }
                    continue;
                }
                auto up = ours.processSamplesUp (block);
                for (int c = 0; c < channels; ++c)
                    for (size_t i = 0; i < up.getNumSamples(); ++i)
                    {
                        mismatches += up.getSample (c, (int) i) != expectedUp[(size_t) c][i];
                        // Something for the way down that the way up did not give.
                        const float bent = std::tanh (1.5f * up.getSample (c, (int) i)) + (i % 7 == 0 ? 0.01f : 0.0f);
                        up.setSample (c, (int) i, bent);
                        expectedUp[(size_t) c][i] = bent;
                    }
                ours.processSamplesDown (block);
                for (int c = 0; c < channels; ++c)
                {
                    const auto expectedDown = scalar[(size_t) c].processDown (expectedUp[(size_t) c]);
                    for (int i = 0; i < n; ++i)
                        mismatches += buffer.getSample (c, i) != expectedDown[(size_t) i];
                }
            }
            EXPECT_EQ (mismatches, 0) << channels << " channels, factor " << (1 << factorLog2);
        }
}
