/*
 * Drives the full audio processor through ProcessorRig and checks each stage end to end against
 * closed-form expectations. These cover drive harmonics against a written-out clipper law, the
 * iron characters' low-end bump and odd harmonics, oversampling latency with the fade-out, silence
 * and fade-in around a switch, listen modes, solo filters against their analogue prototypes, and
 * auto gain. Helpers measure single frequencies by correlating the tail of channel 0 with a
 * complex exponential, so test signals run long enough for that tail to hold whole cycles. Several
 * tests repeat over every setup from everySetup(), building rigs through rigFor.
 */
#include <gtest/gtest.h>

#include "PhaseRateSetups.h"

#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Amplitude of one frequency over the last `seconds` of channel 0 (a whole number of cycles).
double amplitudeAt (const juce::AudioBuffer<float>& x, double rate, double hz, double seconds = 0.5)
{
    // 0.5 s at 48 kHz is 24000 samples, 500 cycles of 1 kHz or 20 of 40 Hz. The 2 / n scale turns
    // the correlation into peak amplitude, since a sine of amplitude A sums to A·n/2.
    const int n = (int) (seconds * rate);
    const int from = x.getNumSamples() - n;
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += (double) x.getSample (0, from + i) * std::polar (1.0, -2.0 * pi * hz * i / rate);
    return std::abs (sum) * 2.0 / n;
}

// dB of an amplitude ratio; an input of zero gives minus infinity.
double db (double x) { return 20.0 * std::log10 (x); }

// Mean of channel 0 over the tail, used as the DC check.
double meanOfTail (const juce::AudioBuffer<float>& x, double rate, double seconds = 0.5)
{
    const int n = (int) (seconds * rate);
    double sum = 0.0;
    for (int i = x.getNumSamples() - n; i < x.getNumSamples(); ++i)
        sum += x.getSample (0, i);
    return sum / n;
}

// The drive law written out on its own: a biased rational clipper normalised at the bias point,
// its DC removed, blended in by the squared drive amount. Returns H1 change, H2 and H3 in dB(c).
std::array<double, 3> driveLaw (double amplitude, double drive)
{
    // x(27 + x²)/(27 + 9x²) reaches ±1 at |x| = 3 (108/108), so holding ±1 beyond that point keeps
    // the curve continuous.
    auto clip = [] (double x) { return std::abs (x) > 3.0 ? (x > 0.0 ? 1.0 : -1.0) : x * (27.0 + x * x) / (27.0 + 9.0 * x * x); };
    // Drive 10 gives 1, drive 5 gives 0.25 and drive 3 gives 0.09; drives above 10 stay at 1.
    const double c = std::pow (std::min (drive / 10.0, 1.0), 2.0);
    // Drive 10 gives 3.2, and drive 0 still leaves 0.2.
    const double gain = 3.0 * c + 0.2;
    // Central-difference slope at the 0.35 bias point; dividing by it and by gain makes the
    // small-signal gain one.
    const double slope = (clip (0.350001) - clip (0.349999)) / 0.000002;
    const int n = 4096;
    std::vector<double> dry (n), wet (n);
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
    {
        dry[(size_t) i] = amplitude * std::sin (2.0 * pi * i / n);
        // Subtracting clip(0.35) removes the bias point's fixed offset; the DC that asymmetric
        // clipping adds is removed through the mean below.
        wet[(size_t) i] = (clip (gain * dry[(size_t) i] + 0.35) - clip (0.35)) / (slope * gain);
        mean += wet[(size_t) i] / n;
    }
    std::complex<double> h[4];
    for (int i = 0; i < n; ++i)
    {
        // Blends dry + c·(wet − mean − dry), so at c = 1 only the DC-free wet signal remains.
        const double out = dry[(size_t) i] + (wet[(size_t) i] - mean - dry[(size_t) i]) * c;
        for (int k = 1; k <= 3; ++k)
            h[k] += out * std::polar (1.0, -2.0 * pi * k * i / n);
    }
    const double h1 = std::abs (h[1]) * 2.0 / n;
    // H1 is given relative to the input amplitude, and H2 and H3 relative to H1.
    return { db (h1 / amplitude), db (std::abs (h[2]) / std::abs (h[1])), db (std::abs (h[3]) / std::abs (h[1])) };
}

juce::AudioBuffer<float> runSine (ProcessorRig& rig, double hz, double amplitude, double seconds = 1.5)
{
    // Runs in 512-sample blocks; with the default 1.5 s, the 0.5 s tail is measured after a second
    // of settling.
    return rig.run (signals::sine (rig.sampleRate, hz, (int) (seconds * rig.sampleRate), (float) amplitude), 512);
}

TEST (DriveThroughProcessor, HarmonicsFollowTheDriveLaw)
{
    constexpr double rate = 48000.0;
    // Oversampling settings 0 to 2, each at three levels and three drives, must all match the same
    // law within 0.1 dB.
    for (int os = 0; os < 3; ++os)
        for (double levelDbfs : { -20.0, -10.0, 0.0 })
            for (double drive : { 10.0, 5.0, 3.0 })
            {
                SCOPED_TRACE (testing::Message() << os << " os, " << levelDbfs << " dBFS, drive " << drive);
                ProcessorRig rig (rate);
                rig.setNeutral();
                rig.set ("drive", (float) drive);
                rig.set ("os", (float) os);
                const double amplitude = std::pow (10.0, levelDbfs / 20.0);
                const auto out = runSine (rig, 1000.0, amplitude);
                const auto expected = driveLaw (amplitude, drive);

                const double h1 = amplitudeAt (out, rate, 1000.0);
                EXPECT_NEAR (db (h1 / amplitude), expected[0], 0.1);
                EXPECT_NEAR (db (amplitudeAt (out, rate, 2000.0) / h1), expected[1], 0.1);
                EXPECT_NEAR (db (amplitudeAt (out, rate, 3000.0) / h1), expected[2], 0.1);
                // The DC tolerance scales with the input amplitude.
                EXPECT_NEAR (meanOfTail (out, rate), 0.0, 1e-4 * amplitude) << "the bias leaves no DC";
            }
}

TEST (IronThroughProcessor, CharactersBumpTheLowEndAndLeaveOneKilohertz)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        int iron;
        double bumpHz, peakDb, highPassHz;
    };
    for (const auto& c : { Case { 1, 38.0, 0.3, 3.0 }, Case { 2, 32.0, 0.45, 4.5 } })
    {
        SCOPED_TRACE (c.iron);
        // Level gain at one frequency for a 0.25 sine, with a fresh rig per call.
        auto responseDb = [&] (double hz, float drive)
        {
            ProcessorRig rig (rate);
            rig.setNeutral();
            rig.set ("iron", (float) c.iron);
            rig.set ("drive", drive);
            return db (amplitudeAt (runSine (rig, hz, 0.25), rate, hz) / 0.25);
        };
        // The bump is the character's peak less what the sub-sonic high-pass takes there.
        const double bump = c.peakDb - 10.0 * std::log10 (1.0 + std::pow (c.highPassHz / c.bumpHz, 2.0));
        EXPECT_NEAR (responseDb (c.bumpHz, 0.0f), bump, 0.03);
        EXPECT_LT (responseDb (10.0, 0.0f), bump - 0.2);
        EXPECT_LT (responseDb (200.0, 0.0f), 0.1);
        EXPECT_NEAR (responseDb (1000.0, 0.0f), 0.0, 0.01);
    }
}

TEST (IronThroughProcessor, AddsOddHarmonicsToLowNotesOnly)
{
    constexpr double rate = 48000.0;
    auto harmonics = [&] (int iron, float drive, double hz)
    {
        ProcessorRig rig (rate);
        rig.setNeutral();
        rig.set ("iron", (float) iron);
        rig.set ("drive", drive);
        const auto out = runSine (rig, hz, 0.5);
        const double h1 = amplitudeAt (out, rate, hz);
        return std::array<double, 2> { db (amplitudeAt (out, rate, 2.0 * hz) / h1), db (amplitudeAt (out, rate, 3.0 * hz) / h1) };
    };

    for (int iron : { 1, 2 })
    {
        SCOPED_TRACE (iron);
        // The third harmonic must stay below -100 dBc at drive 0.
        EXPECT_LT (harmonics (iron, 0.0f, 40.0)[1], -100.0) << "drive 0 leaves the iron unsaturated";

        // Against Clean at the default drive, the iron adds third harmonic to a bass note ...
        const auto clean = harmonics (0, 3.0f, 40.0), coloured = harmonics (iron, 3.0f, 40.0);
        EXPECT_GT (coloured[1], clean[1] + 6.0);
        EXPECT_NEAR (coloured[0], clean[0], 1.0) << "but no even order";
        // ... and nothing to a 1 kHz tone.
        const auto cleanTone = harmonics (0, 3.0f, 1000.0), colouredTone = harmonics (iron, 3.0f, 1000.0);
        EXPECT_NEAR (colouredTone[1], cleanTone[1], 0.1);
    }
    EXPECT_GT (harmonics (2, 3.0f, 40.0)[1], harmonics (1, 3.0f, 40.0)[1] + 3.0) << "Hot saturates harder than Iron";
}

// Delay of the low end of an impulse response: the phase delay at 50 Hz.
double lowFrequencyDelay (const juce::AudioBuffer<float>& response, double rate, int impulseAt)
{
    std::complex<double> sum;
    const double hz = 50.0;
    for (int i = 0; i < response.getNumSamples(); ++i)
        sum += (double) response.getSample (0, i) * std::polar (1.0, -2.0 * pi * hz * (i - impulseAt) / rate);
    return -std::arg (sum) / (2.0 * pi * hz / rate);
}

TEST (OversamplingThroughProcessor, ReportedLatencyIsTheDelayOfAnImpulse)
{
    struct Case
    {
        double rate;
        int latency[3];
    };
    // Expected latency in samples for oversampling settings 0, 1 and 2; at 88.2 kHz and above,
    // setting 0 adds none.
    const Case cases[] = { { 44100.0, { 2, 5, 6 } },  { 48000.0, { 2, 5, 6 } },  { 88200.0, { 0, 5, 7 } },
                           { 96000.0, { 0, 5, 7 } },  { 176400.0, { 0, 5, 7 } }, { 192000.0, { 0, 5, 7 } } };
    for (const auto& c : cases)
        for (int os = 0; os < 3; ++os)
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, os " << os);
            ProcessorRig rig (c.rate);
            rig.setNeutral();
            rig.set ("os", (float) os);
            // Preparing again after setting os lets the reported latency be checked before any
            // audio runs, and again after.
            rig.processor.prepareToPlay (c.rate, 512);
            EXPECT_EQ (rig.processor.getLatencySamples(), c.latency[os]);

            juce::AudioBuffer<float> impulse (2, 16384);
            impulse.clear();
            impulse.setSample (0, 100, 1.0f);
            impulse.setSample (1, 100, 1.0f);
            const auto response = rig.run (impulse, 512);
            EXPECT_EQ (rig.processor.getLatencySamples(), c.latency[os]);
            // The measured delay must lie within half a sample of the reported latency.
            EXPECT_NEAR (lowFrequencyDelay (response, c.rate, 100), c.latency[os], 0.5);
        }
}

// The largest jump between neighbouring samples in [from, to), over all channels.
float largestStep (const juce::AudioBuffer<float>& x, int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = from + 1; i < to; ++i)
            worst = std::max (worst, std::abs (x.getSample (c, i) - x.getSample (c, i - 1)));
    return worst;
}

TEST (OversamplingThroughProcessor, SwitchFadesOutHoldsSilenceAndFadesInAtTheNewLatency)
{
    constexpr double rate = 48000.0;
    // The switch comes at 38 × 128 = 4864; a 240-sample fade is 5 ms at 48 kHz.
    constexpr int switchAt = 38 * 128, fade = 240, total = 12000;
    const auto input = signals::sine (rate, 1000.0, total);

    // steadyOld stays at os 0, steadyNew runs at os 1 from the start, and rig switches from one to
    // the other.
    ProcessorRig steadyOld (rate), steadyNew (rate), rig (rate);
    for (auto* r : { &steadyOld, &steadyNew, &rig })
        r->setNeutral();
    steadyNew.set ("os", 1.0f);
    steadyNew.processor.prepareToPlay (rate, 512);
    const auto before = steadyOld.run (input, 128);
    const auto after = steadyNew.run (input, 128);

    int reportedFrom = -1;
    // The callback gets each block's first sample index and requests os 1 at the switch block. It
    // records the first block start at which latency 5 is reported.
    const auto out = rig.run (input, 128, [&] (int first) {
        if (first == switchAt)
            rig.set ("os", 1.0f);
        if (reportedFrom < 0 && rig.processor.getLatencySamples() == 5)
            reportedFrom = first;
    });

    for (int i = 0; i < switchAt; ++i)
        ASSERT_EQ (out.getSample (0, i), before.getSample (0, i)) << i;
    // Linear fade to silence over 5 ms ...
    for (int i = 0; i < fade; ++i)
        ASSERT_NEAR (out.getSample (0, switchAt + i), before.getSample (0, switchAt + i) * (1.0f - (float) (i + 1) / fade), 1e-5f) << i;
    // ... silence to the end of that sub-block, where the switch happens ...
    const int switched = switchAt + 256;
    for (int i = switchAt + fade; i < switched; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    // ... and a 5 ms fade in at the new latency, reported from the block that switched.
    EXPECT_EQ (reportedFrom, switched + 128);
    // Halfway through the fade-in the output stays under 0.25 plus a small margin.
    EXPECT_LT (std::abs (out.getSample (0, switched + fade / 2)), 0.5f * 0.5f + 0.01f);
    // From 500 samples after the fade-in, the output matches the steady os 1 run.
    EXPECT_LT (signals::largestDifference (out, after, switched + fade + 500), 1e-4f);
    // The switch may not step more than 5% beyond the largest step of the steady signal.
    EXPECT_LE (largestStep (out, switchAt - 100, switched + 2000), largestStep (before, 0, total) * 1.05f) << "no click";
}

TEST (OversamplingThroughProcessor, SwitchWithdrawnDuringTheFadeFadesBackIn)
{
    constexpr double rate = 48000.0;
    ProcessorRig rig (rate), steady (rate);
    rig.setNeutral();
    steady.setNeutral();
    const auto input = signals::sine (rate, 1000.0, 4096);
    const auto reference = steady.run (input, 64);
    // os 2 is requested only for the block starting at 1024 and withdrawn from the next block,
    // while the fade-out is still running.
    const auto out = rig.run (input, 64, [&] (int first) { rig.set ("os", first == 1024 ? 2.0f : 0.0f); });

    // The latency never left the os 0 value.
    EXPECT_EQ (rig.processor.getLatencySamples(), 2);
    EXPECT_LT (std::abs (out.getSample (0, 1024 + 100)), std::abs (reference.getSample (0, 1024 + 100)));
    // 1024 + 64 + 240: the withdrawn block plus one 240-sample fade back in, after which the
    // output is exact.
    EXPECT_EQ (signals::largestDifference (out, reference, 1024 + 64 + 240), 0.0f) << "back at full level, nothing switched";
}

TEST (OversamplingThroughProcessor, BypassedAudioStaysContinuousAcrossALatencyChange)
{
    constexpr double rate = 48000.0;
    constexpr int switchAt = 38 * 128, total = 9600;
    ProcessorRig rig (rate);
    rig.setNeutral();
    // Bypass is set before preparing, so the rig starts bypassed.
    rig.set ("bypass", 1.0f);
    rig.processor.prepareToPlay (rate, 512);
    const auto input = signals::sine (rate, 1000.0, total);
    // Switching os from 0 to 2 moves the latency from 2 to 6.
    const auto out = rig.run (input, 128, [&] (int first) { rig.set ("os", first >= switchAt ? 2.0f : 0.0f); });

    EXPECT_EQ (rig.processor.getLatencySamples(), 6);
    // The dry input, read at a delay moving from 2 to 6 samples: never silent, never a jump.
    for (int i = 0; i < total; ++i)
    {
        // The input delayed by 2 and by 6 samples, taken as zero before the start.
        const float a = i >= 2 ? input.getSample (0, i - 2) : 0.0f, b = i >= 6 ? input.getSample (0, i - 6) : 0.0f;
        ASSERT_GE (out.getSample (0, i), std::min (a, b) - 1e-6f) << i;
        ASSERT_LE (out.getSample (0, i), std::max (a, b) + 1e-6f) << i;
    }
    // Starts at 16, skipping the onset, where the delayed input begins from silence.
    EXPECT_LE (largestStep (out, 16, total), largestStep (input, 0, total) * 1.05f);
    // Once the change has settled, the output is exactly the input six samples late.
    for (int i = total - 1000; i < total; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i - 6)) << i;
}

TEST (ListenThroughProcessor, PutsOneSideOnBothOutputs)
{
    for (const auto& setup : everySetup())
    {
        SCOPED_TRACE (nameOf (setup));
        const double rate = setup.rate;
        // 13000 samples, with 1 kHz at 0.5 on the left and 3 kHz at 0.25 on the right, so the two
        // sides can be told apart.
        juce::AudioBuffer<float> input (2, 4800 + 8200);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            input.setSample (0, i, 0.5f * (float) std::sin (2.0 * pi * 1000.0 * i / rate));
            input.setSample (1, i, 0.25f * (float) std::sin (2.0 * pi * 3000.0 * i / rate));
        }

        struct Case
        {
            int mode, listen;
            float fromLeft, fromRight; // the view as a blend of the plain output pair
        };
        // Mode 0 and mode 1 with listen 1 show the left output, listen 2 in mode 1 the right. Mode
        // 2 shows half the sum or half the difference of the pair.
        for (const auto& c : { Case { 0, 1, 1.0f, 0.0f }, Case { 1, 1, 1.0f, 0.0f }, Case { 1, 2, 0.0f, 1.0f },
                               Case { 2, 1, 0.5f, 0.5f }, Case { 2, 2, 0.5f, -0.5f } })
        {
            SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", listen " << c.listen);
            // The reference is the same setup without listen, so the view is checked against the
            // processed outputs rather than the input.
            const auto reference = rigFor (setup, [&] (ProcessorRig& r) { r.set ("mode", (float) c.mode); })->run (input, 256);
            const auto out = rigFor (setup, [&] (ProcessorRig& r) {
                                 r.set ("mode", (float) c.mode);
                                 r.set ("listen", (float) c.listen);
                             })->run (input, 256);

            // Past the 10 ms crossfade both outputs carry the view.
            for (int i = (int) (0.01 * rate); i < input.getNumSamples(); ++i)
            {
                const float view = c.fromLeft * reference.getSample (0, i) + c.fromRight * reference.getSample (1, i);
                ASSERT_NEAR (out.getSample (0, i), view, 1e-6f) << i;
                ASSERT_NEAR (out.getSample (1, i), view, 1e-6f) << i;
            }
        }
    }
}
}

namespace
{
// The processor's impulse response (channel B) once settings have settled.
std::vector<double> settledImpulseResponse (ProcessorRig& rig, int settle, int length)
{
    // Runs silence first so parameters reach their targets before the impulse arrives.
    rig.run (signals::constant (0.0f, settle), 256);
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto response = rig.run (impulse, 256);
    // Channel 1 of the response, copied as doubles.
    return { response.getReadPointer (1), response.getReadPointer (1) + length };
}

// Evaluates the response's transform at hz; the response must have decayed within its length for
// this to equal the filter's gain.
double responseDb (const std::vector<double>& response, double rate, double hz)
{
    std::complex<double> sum;
    for (size_t i = 0; i < response.size(); ++i)
        sum += response[i] * std::polar (1.0, -2.0 * pi * hz * (double) i / rate);
    return db (std::abs (sum));
}

TEST (SoloThroughProcessor, EachBandAndShapeAuditionsThroughItsFilter)
{
    enum Kind { bandPass, lowPass, highPass };
    struct Case
    {
        int band;
        bool shelf;
        float knobHz, bw;
        Kind kind;
        double hz, q; // centre or corner, and the band-pass Q
    };
    // Each case sets one band's knob and width and names the expected filter, its centre or
    // corner, and the band-pass Q. Shelves audition through a corner at the knob × 1.4 (22 → 30.8
    // Hz) for low bands, and at the knob / 1.4 for high bands.
    const Case cases[] = {
        { 0, false, 100.0f, 5.0f, bandPass, 100.0, 1.95 },
        { 0, true, 22.0f, 5.0f, lowPass, 30.8, 0.0 },
        { 0, true, 150.0f, 5.0f, lowPass, 210.0, 0.0 },
        { 1, false, 82.0f, 0.0f, bandPass, 100.0, 0.7 },
        { 1, true, 390.0f, 5.0f, lowPass, 546.0, 0.0 },
        { 2, false, 1000.0f, 10.0f, bandPass, 1000.0, 3.2 },
        { 2, true, 4700.0f, 5.0f, highPass, 4700.0 / 1.4, 0.0 },
        { 3, false, 5600.0f, 5.0f, bandPass, 5600.0, 1.95 },
        { 3, true, 8200.0f, 5.0f, highPass, 8200.0 / 1.4, 0.0 },
        { 3, true, 16000.0f, 5.0f, highPass, 16000.0 / 1.4, 0.0 },
    };

    for (const auto& setup : everySetup())
    {
        const double rate = setup.rate, designRate = designRateOf (rate);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (setup) << ", band " << c.band + 1 << (c.shelf ? " shelf " : " bell ") << c.knobHz << " Hz");
            // Step 2 and solo of band + 1 route the chosen band's audition filter to the output.
            auto rig = rigFor (setup, [&] (ProcessorRig& r) {
                r.set ("step", 2.0f);
                r.setBand (0, c.band, 0.0f, c.knobHz, c.bw, c.shelf);
                r.set ("solo", (float) (c.band + 1));
            });

            // The state-variable filter is the bilinear image of its analogue prototype at the design rate.
            const double g = std::tan (pi * c.hz / designRate);
            const auto response = settledImpulseResponse (*rig, 4096, 1 << 15);
            for (double ratio : { 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0 })
            {
                const double hz = c.hz * ratio;
                // Frequencies above 0.4 × rate are skipped.
                if (hz > 0.4 * rate)
                    continue;
                // Band-pass: (r/Q)/√((1 − r²)² + (r/Q)²), 0 dB at r = 1. Low- and high-pass:
                // second-order Butterworth, -3.01 dB at r = 1.
                const double r = std::tan (pi * hz / designRate) / g;
                double expected = 0.0;
                if (c.kind == bandPass)
                    expected = db ((r / c.q) / std::sqrt (std::pow (1.0 - r * r, 2.0) + std::pow (r / c.q, 2.0)));
                else
                    expected = db ((c.kind == lowPass ? 1.0 : r * r) / std::sqrt (1.0 + std::pow (r, 4.0)));
                EXPECT_NEAR (responseDb (response, rate, hz), expected, 0.1) << hz << " Hz";
            }
        }
    }
}

// Mean power over all channels in [from, to), in dB.
double levelDb (const juce::AudioBuffer<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            sum += (double) x.getSample (c, i) * x.getSample (c, i);
    return 10.0 * std::log10 (sum / (to - from) / x.getNumChannels());
}

TEST (AutoGainThroughProcessor, LevelsABoostBackWithinThreeSecondsAndStopsAtItsClamp)
{
    struct Case
    {
        const char* name;
        double toneHz;
        std::function<void (ProcessorRig&)> eq;
        bool clamped;
    };
    // Each case gives a tone, the EQ applied, and whether auto gain is expected to reach its
    // limit.
    const Case cases[] = {
        // True gain puts the bell's peak, at the tone, on the knob's +6 dB.
        { "+6 dB bell", 1000.0, [] (ProcessorRig& r) { r.set ("trueGain", 1.0f); r.setBand (0, 2, 6.0f, 1000.0f); }, false },
        // The steepest high-pass takes about 20 dB off a 100 Hz tone, more than auto gain may give back.
        { "220 Hz high-pass", 100.0, [] (ProcessorRig& r) { r.set ("hpfA", 7.0f); }, true },
    };

    for (const auto& setup : everySetup())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (nameOf (setup) + ", " + c.name);
            const double rate = setup.rate;
            // 4 s of sine at amplitude 0.1.
            const auto input = signals::sine (rate, c.toneHz, (int) (4.0 * rate), 0.1f);
            const int end = input.getNumSamples(), threeSeconds = (int) (3.0 * rate);
            auto through = [&] (bool autoGain)
            {
                return rigFor (setup, [&] (ProcessorRig& rig) {
                           c.eq (rig);
                           rig.set ("autoGain", autoGain ? 1.0f : 0.0f);
                       })->run (input, 512);
            };
            const auto plain = through (false), levelled = through (true);
            // The change the EQ alone makes, over the last 4800 samples.
            const double changeDb = levelDb (plain, end - 4800, end) - levelDb (input, end - 4800, end);
            const double afterThree = levelDb (levelled, threeSeconds - 4800, threeSeconds) - levelDb (input, threeSeconds - 4800, threeSeconds);

            if (! c.clamped)
            {
                ASSERT_NEAR (changeDb, 6.0, 0.2);
                EXPECT_NEAR (afterThree, 0.0, 0.5);
                continue;
            }
            ASSERT_LT (changeDb, -14.0);
            // When clamped, the level after three seconds is the plain change plus 20·log10(4) ≈
            // 12.04 dB, the most auto gain gives back.
            EXPECT_NEAR (afterThree, changeDb + 20.0 * std::log10 (4.0), 0.1);
            // Never more than 12 dB of correction, at any moment.
            for (int from = 4800; from + 480 <= end; from += 480)
                ASSERT_LE (levelDb (levelled, from, from + 480) - levelDb (plain, from, from + 480), 12.05) << from;
        }
    }
}
}
