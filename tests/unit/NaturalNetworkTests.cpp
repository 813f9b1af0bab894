#include <gtest/gtest.h>

#include "ProcessorRig.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/EqDesign.h"

#include <complex>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

/** The DFT of one output channel at hz: the measured response when the input was a unit impulse. */
std::complex<double> measuredResponse (const juce::AudioBuffer<float>& impulseResponse, int channel, double hz, double rate)
{
    std::complex<double> sum;
    const auto* h = impulseResponse.getReadPointer (channel);
    for (int n = 0; n < impulseResponse.getNumSamples(); ++n)
        sum += (double) h[n] * std::polar (1.0, -twoPi * hz * n / rate);
    return sum;
}

/** The digital design of one channel's bands as the processor hands them to the engine. */
quarel::ChannelDesign designOf (QuarelProcessor& processor, int channel, double rate)
{
    static quarel::EqDesign context;
    if (context.rate != rate || context.grids[0].count == 0)
        context.prepare (rate);

    const auto settings = processor.snapshotSettings();
    quarel::BandSettings bands[4];
    for (int b = 0; b < 4; ++b)
    {
        const auto& band = settings.bands[channel][b];
        bands[b].band = b;
        bands[b].shelf = band.shelf;
        bands[b].freqHz = band.freqHz;
        bands[b].gainDb = band.on ? band.gainDb : 0.0f;
        bands[b].bw = band.bw;
    }
    quarel::ChannelDesign design;
    designChannel (context, bands, design, false);
    return design;
}

juce::AudioBuffer<float> impulses (float left, float right, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    b.setSample (0, 0, left);
    b.setSample (1, 0, right);
    return b;
}

constexpr double testFrequencies[] = { 30.0, 100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 15000.0, 30000.0 };

// At 96 kHz the design rate is the host rate, so an impulse through the processor shows the
// network's response directly.
TEST (NaturalNetwork, BellsFollowTheirDigitalDesign)
{
    constexpr double rate = 96000.0;
    ProcessorRig rig (rate);
    rig.setNeutral();
    rig.set ("step", 2.0f);
    rig.setBand (0, 0, 4.0f, 100.0f);
    rig.setBand (0, 1, -3.0f, 500.0f, 2.0f);
    rig.setBand (0, 2, 3.0f, 2000.0f, 8.0f);
    rig.setBand (0, 3, -4.0f, 8000.0f);
    const auto design = designOf (rig.processor, 0, rate);

    const auto output = rig.run (impulses (1.0f, 1.0f, 16384), 512);
    for (const double hz : testFrequencies)
    {
        const auto expected = design.response (hz, rate);
        const auto measured = measuredResponse (output, 0, hz, rate);
        EXPECT_LT (std::abs (measured - expected), 1e-5 * std::abs (expected)) << hz << " Hz";
        EXPECT_EQ (measured, measuredResponse (output, 1, hz, rate)) << "Link runs both lanes on channel A";
    }
    EXPECT_GT (std::abs (design.response (100.0, rate)), 1.05) << "the bells are audible";
}

TEST (NaturalNetwork, ChannelModesRouteTheLanes)
{
    constexpr double rate = 96000.0;
    struct Case { int mode; float left, right; int designOnLeft, designOnRight; float rightSign; };
    // Link: A on both. L/R: A left, B right. M/S: A on the mid, B on the side.
    const Case cases[] = {
        { 0, 1.0f, 1.0f, 0, 0, 1.0f },
        { 1, 1.0f, 1.0f, 0, 1, 1.0f },
        { 2, 1.0f, 1.0f, 0, 0, 1.0f },    // mid only
        { 2, 1.0f, -1.0f, 1, 1, -1.0f },  // side only
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig (rate);
        rig.setNeutral();
        rig.set ("mode", (float) c.mode);
        // Four bands a channel, shelves with their bumps among them: up to eight sections a group.
        rig.setBand (0, 0, 6.0f, 80.0f, 8.0f, true);
        rig.setBand (0, 1, -5.0f, 400.0f);
        rig.setBand (0, 2, 8.0f, 3300.0f, 3.0f);
        rig.setBand (0, 3, -4.0f, 9000.0f, 7.0f, true);
        rig.setBand (1, 0, -8.0f, 100.0f, 2.0f);
        rig.setBand (1, 1, 6.0f, 800.0f, 7.0f);
        rig.setBand (1, 2, 3.0f, 4700.0f, 6.0f, true);
        rig.setBand (1, 3, 6.0f, 12000.0f);
        const quarel::ChannelDesign designs[2] = { designOf (rig.processor, 0, rate), designOf (rig.processor, 1, rate) };

        const auto output = rig.run (impulses (c.left, c.right, 16384), 512);
        for (const double hz : testFrequencies)
        {
            const auto left = designs[c.designOnLeft].response (hz, rate);
            const auto right = designs[c.designOnRight].response (hz, rate) * (double) c.rightSign;
            EXPECT_LT (std::abs (measuredResponse (output, 0, hz, rate) - left), 1e-5 * std::abs (left)) << c.mode << " " << hz;
            EXPECT_LT (std::abs (measuredResponse (output, 1, hz, rate) - right), 1e-5 * std::abs (right)) << c.mode << " " << hz;
        }
    }
}

float largestCurvature (const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from + 1; i < to - 1; ++i)
            worst = juce::jmax (worst, std::abs (b.getSample (c, i + 1) - 2.0f * b.getSample (c, i) + b.getSample (c, i - 1)));
    return worst;
}

// A sine's own second difference is at most A (2 sin (pi f / fs))^2, about 0.0002 for these sines
// (and up to four times that behind a 12 dB boost); a step of size d in the output adds about d to
// it. A transition may raise the larger of the settled values before and after by at most 0.0005
// (-66 dBFS): well below any audible click on these -12 dBFS sines, and 50 times below the steps
// that a filter crossfade moving once per sub-block (0.027) or an abrupt switch of the lane routing
// (0.14) produce.
TEST (NaturalNetwork, KnobJumpsDoNotClick)
{
    struct Change { const char* id; float value; };
    struct Case { const char* name; std::vector<Change> before, after; };
    const std::vector<Case> cases = {
        { "gain glide", { { "a2Gain", 2.0f }, { "a2Freq", 200.0f } }, { { "a2Gain", 6.0f } } },
        { "gain jump", { { "a2Freq", 200.0f } }, { { "a2Gain", 12.0f } } },
        { "gain jump through zero", { { "a2Freq", 200.0f }, { "a2Gain", 12.0f } }, { { "a2Gain", -12.0f } } },
        { "frequency glide", { { "a2Gain", 8.0f }, { "a2Freq", 200.0f } }, { { "a2Freq", 260.0f } } },
        { "frequency jump", { { "a2Gain", 8.0f }, { "a2Freq", 200.0f } }, { { "a2Freq", 800.0f } } },
        { "bandwidth glide", { { "a2Gain", 8.0f }, { "a2Freq", 200.0f }, { "a2Bw", 5.0f } }, { { "a2Bw", 7.0f } } },
        { "bandwidth jump", { { "a2Gain", 8.0f }, { "a2Freq", 200.0f }, { "a2Bw", 2.0f } }, { { "a2Bw", 9.0f } } },
        { "bell to shelf", { { "a2Gain", 8.0f }, { "a2Freq", 200.0f } }, { { "a2Shelf", 1.0f } } },
        { "shelf into the deep type", { { "a1Shelf", 1.0f }, { "a1Gain", 10.0f }, { "a1Freq", 42.0f }, { "a1Bw", 8.0f } }, { { "a1Freq", 36.0f } } },
        { "high-pass on", {}, { { "hpfA", 6.0f } } },
        { "low-pass on", {}, { { "lpfA", 7.0f } } },
        { "Link to L/R", { { "a2Gain", 8.0f }, { "b2Gain", -8.0f }, { "a2Freq", 200.0f }, { "b2Freq", 200.0f } }, { { "mode", 1.0f } } },
        { "L/R to M/S", { { "mode", 1.0f }, { "a2Gain", 8.0f }, { "b2Gain", -8.0f }, { "a2Freq", 200.0f }, { "b2Freq", 200.0f } }, { { "mode", 2.0f } } },
        { "M/S to L/R", { { "mode", 2.0f }, { "a2Gain", 8.0f }, { "b2Gain", -8.0f }, { "a2Freq", 200.0f }, { "b2Freq", 200.0f } }, { { "mode", 1.0f } } },
        { "EQ out", { { "a2Gain", 12.0f }, { "a2Freq", 200.0f } }, { { "eqIn", 0.0f } } },
        { "mix to dry", { { "a2Gain", 12.0f }, { "a2Freq", 200.0f } }, { { "mix", 0.0f } } },
    };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256, at = 38 * blockSize, window = 4800;
    juce::AudioBuffer<float> input (2, at + 2 * window);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        input.setSample (0, i, 0.25f * (float) std::sin (twoPi * 180.0 * i / rate));
        input.setSample (1, i, 0.25f * (float) std::sin (twoPi * 230.0 * i / rate + 1.0));
    }

    for (const auto& c : cases)
    {
        ProcessorRig rig (rate, blockSize);
        rig.setNeutral();
        rig.set ("step", 2.0f);
        for (const auto& change : c.before)
            rig.set (change.id, change.value);
        const auto output = rig.run (input, blockSize, [&] (int first) {
            if (first == at)
                for (const auto& change : c.after)
                    rig.set (change.id, change.value);
        });

        const float settled = juce::jmax (largestCurvature (output, at - window, at), largestCurvature (output, at + window, at + 2 * window));
        EXPECT_LT (largestCurvature (output, at, at + window), settled + 0.0005f) << c.name;
    }
}

TEST (NaturalNetwork, MonoBlockInMidSideRunsChannelAOnItsOnlyLane)
{
    constexpr double rate = 96000.0;
    ProcessorRig rig (rate);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (rig.processor.setBusesLayout (mono));
    rig.processor.prepareToPlay (rate, 512);
    rig.setNeutral();
    rig.set ("mode", 2.0f);
    rig.setBand (0, 1, 6.0f, 400.0f);
    rig.setBand (1, 1, -9.0f, 400.0f);
    const auto design = designOf (rig.processor, 0, rate);

    juce::AudioBuffer<float> impulse (1, 16384);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    const auto output = rig.run (impulse, 512);
    for (const double hz : testFrequencies)
        EXPECT_LT (std::abs (measuredResponse (output, 0, hz, rate) - design.response (hz, rate)), 1e-5 * std::abs (design.response (hz, rate))) << hz;
}

// The mend for ramps counted in host blocks: every ramp and crossfade runs on the sample clock,
// so the output does not depend on how the host cuts the audio, also through knob moves that
// land on a sub-block boundary inside every block size used here.
TEST (NaturalNetwork, OutputDoesNotDependOnHostBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr int changeAt = 2048; // the first sub-block boundary in the host block holding it, for every size below
    const auto input = signals::noise (12000);

    auto runWith = [&] (int blockSize) {
        ProcessorRig rig (rate, 512);
        rig.set ("mode", 1.0f);
        rig.setBand (0, 0, 4.0f, 100.0f);
        rig.setBand (0, 3, -4.0f, 8000.0f);
        rig.setBand (1, 2, 3.0f, 3000.0f);
        rig.set ("hpfA", 3.0f);
        return rig.run (input, blockSize, [&] (int first) {
            if (first <= changeAt && changeAt < first + blockSize)
            {
                rig.set ("a1Gain", -6.0f);   // too far to glide: banks crossfade
                rig.set ("b3Freq", 3500.0f); // glides
                rig.set ("hpfA", 5.0f);      // filter crossfade
                rig.set ("mode", 2.0f);      // routing crossfade
                rig.set ("mix", 70.0f);
                rig.set ("level", 3.0f);
            }
        });
    };

    const auto reference = runWith (512);
    for (const int blockSize : { 1, 16, 100, 1000 })
        EXPECT_LT (signals::largestDifference (runWith (blockSize), reference), 1.0e-6f) << blockSize;
}

// A bank that once carried the deep low shelf's serial high-pass and is built again later without
// it must not keep that high-pass.
TEST (NaturalNetwork, BankBuiltAgainWithoutDeepShelfLosesItsHighPass)
{
    constexpr double rate = 96000.0;
    const auto input = signals::sine (rate, 20.0, 76800);
    auto deepShelf = [] (ProcessorRig& rig, float gain) {
        rig.setBand (0, 0, gain, 30.0f, 10.0f, true);
    };

    ProcessorRig fresh (rate);
    fresh.setNeutral();
    fresh.set ("step", 2.0f);
    deepShelf (fresh, 0.0f);
    fresh.setBand (0, 2, 8.0f, 2000.0f);
    const auto expected = fresh.run (input, 512);

    ProcessorRig rig (rate);
    rig.setNeutral();
    rig.set ("step", 2.0f);
    deepShelf (rig, 12.0f);                                   // bank 0 gets a 15 Hz serial high-pass
    const auto output = rig.run (input, 512, [&] (int first) {
        if (first == 9728)
            deepShelf (rig, 0.0f);                            // crossfade to bank 1, no high-pass
        if (first == 28672)
            rig.setBand (0, 2, 8.0f, 2000.0f);                // crossfade back into bank 0
    });

    EXPECT_LT (signals::largestDifference (output, expected, 57600), 0.001f);
}
}
