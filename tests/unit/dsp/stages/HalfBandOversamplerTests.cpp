#include <gtest/gtest.h>

#include "dsp/Engine.h"
#include "dsp/stages/HalfBandOversampler.h"

#include <cmath>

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
