#include <gtest/gtest.h>

#include "PhaseRateSetups.h"
#include "../TickMeasure.h"

#include <complex>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

// MIX, DELTA and EQ IN combine the processed signal with the dry one or with the EQ's input. Both
// sides must be aligned in phase, not only in time, in either phase mode, at every rate and
// oversampling choice: else a parallel blend loses its top octave and DELTA plays the oversamplers.
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Complex response of channel 0, the reported latency taken out, at the given frequencies.
struct Response
{
    std::vector<std::complex<double>> values;
    int latency = 0;
    float peak = 0.0f; // the largest output sample
};

std::vector<double> measuredFrequencies()
{
    std::vector<double> hz;
    for (double f = 20.0; f < 20000.0; f *= std::pow (2.0, 1.0 / 6.0))
        hz.push_back (f);
    for (const double f : { 15000.0, 19000.0, 19500.0, 20000.0 })
        hz.push_back (f);
    return hz;
}

Response responseOf (const PhaseRateSetup& s, const RigSettings& settings, int block = 512)
{
    auto rig = rigFor (s, settings);
    Response r;
    r.latency = rig->processor.getLatencySamples();
    juce::AudioBuffer<float> impulse (2, r.latency + 8192);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto out = rig->run (impulse, block);
    r.peak = out.getMagnitude (0, out.getNumSamples());
    EXPECT_EQ (rig->processor.getLatencySamples(), r.latency) << nameOf (s);
    for (const double hz : measuredFrequencies())
    {
        std::complex<double> sum;
        for (int i = 0; i < out.getNumSamples(); ++i)
            sum += (double) out.getSample (0, i) * std::polar (1.0, -2.0 * pi * hz * (i - r.latency) / s.rate);
        r.values.push_back (sum);
    }
    return r;
}

double db (double x) { return 20.0 * std::log10 (juce::jmax (x, 1.0e-15)); }

void flatEq (ProcessorRig&) {}

// DRIVE 0, IRON CLEAN, every band out and the filters off: the processed signal is the dry one.
TEST (DryAlignment, WithTheEqDoingNothingDeltaIsSilentAndMixAndEqInChangeNothing)
{
    const auto hz = measuredFrequencies();
    for (const auto& s : everySetup ({ 0, 1, 2 }))
    {
        SCOPED_TRACE (nameOf (s));
        // Host blocks of 100 split sub-blocks between them.
        const auto delta = responseOf (s, [] (ProcessorRig& r) { r.set ("delta", 1.0f); }, 100);
        const auto eqOn = responseOf (s, flatEq);
        const auto eqOff = responseOf (s, [] (ProcessorRig& r) { r.set ("eqIn", 0.0f); });

        // DELTA is what the processed signal adds and takes away. Near 20 kHz at 44.1 kHz the EQ's 2x
        // oversampler begins its transition band and the processed signal itself loses a few thousandths
        // of a dB, in both phases: there DELTA may play that loss, and no more than that.
        double worstDelta = -400.0, worstEqIn = -400.0, worstMix = 0.0, silentUpTo = 0.0;
        bool silentSoFar = true;
        for (size_t k = 0; k < hz.size(); ++k)
        {
            const double deltaDb = db (std::abs (delta.values[k]));
            const double ownLossDb = db (std::abs (std::abs (eqOn.values[k]) - 1.0));
            worstDelta = juce::jmax (worstDelta, deltaDb);
            worstEqIn = juce::jmax (worstEqIn, db (std::abs (eqOn.values[k] - eqOff.values[k])));
            silentSoFar = silentSoFar && deltaDb <= -90.0;
            if (silentSoFar)
                silentUpTo = hz[k];
            EXPECT_LE (deltaDb, juce::jmax (-90.0, ownLossDb + 1.0)) << hz[k] << " Hz";
        }
        for (const float mix : { 0.0f, 50.0f, 100.0f })
        {
            const auto m = responseOf (s, [mix] (ProcessorRig& r) { r.set ("mix", mix); });
            for (size_t k = 0; k < hz.size(); ++k)
                worstMix = juce::jmax (worstMix, std::abs (db (std::abs (m.values[k]))));
        }
        std::cout << std::fixed << std::setprecision (1) << "[figures] " << nameOf (s) << ": DELTA " << worstDelta << " dB, at or below -90 dB up to "
                  << silentUpTo << " Hz; EQ IN on - off " << worstEqIn << " dB; MIX 0/50/100 flat within " << std::setprecision (3) << worstMix
                  << " dB\n";

        if (! s.linear)
        {
            EXPECT_EQ (delta.peak, 0.0f) << "the dry copy travels through the same oversamplers";
        }
        EXPECT_GE (silentUpTo, 19000.0);
        EXPECT_LE (worstEqIn, -90.0);
        EXPECT_LE (worstMix, 0.05);
    }
}
}

namespace
{
// MIX 0 % and EQ OUT play the dry path exactly: in NATURAL the input through the oversamplers, in
// LINEAR the input delayed by the latency, and EQ OUT there the flat kernel of a neutral EQ. A band
// solo is part of the EQ: EQ OUT silences it too.
TEST (DryAlignment, MixZeroAndEqOutGiveTheDryPath)
{
    const auto input = signals::noise (12288);
    const auto someEq = [] (ProcessorRig& r) {
        r.setBand (0, 0, 4.0f, 100.0f);
        r.setBand (0, 2, 3.0f, 2000.0f);
        r.set ("hpfA", 5.0f);
    };
    for (const auto& s : everySetup())
    {
        SCOPED_TRACE (nameOf (s));
        const auto neutral = rigFor (s, [] (ProcessorRig&) {})->run (input, 512);
        auto mixZero = rigFor (s, [&] (ProcessorRig& r) { someEq (r); r.set ("mix", 0.0f); });
        const int latency = mixZero->processor.getLatencySamples();
        const auto dry = mixZero->run (input, 512);
        const auto eqOut = rigFor (s, [&] (ProcessorRig& r) { someEq (r); r.set ("eqIn", 0.0f); })->run (input, 512);
        const auto soloedEqOut = rigFor (s, [&] (ProcessorRig& r) { someEq (r); r.set ("eqIn", 0.0f); r.set ("solo", 3.0f); })->run (input, 512);

        EXPECT_EQ (signals::largestDifference (eqOut, neutral), 0.0f) << "EQ out";
        EXPECT_EQ (signals::largestDifference (soloedEqOut, neutral), 0.0f) << "EQ out takes the solo out with it";
        if (! s.linear)
        {
            EXPECT_EQ (signals::largestDifference (dry, neutral), 0.0f) << "mix 0";
            continue;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = latency; i < input.getNumSamples(); ++i)
                ASSERT_EQ (dry.getSample (c, i), input.getSample (c, i - latency)) << "mix 0, channel " << c << ", sample " << i;
    }
}

TEST (DryAlignment, MixRampLastsTwentyMillisecondsWhateverTheHostBlock)
{
    // With delta the output is mix x (wet - dry): its ratio to a run at full mix is the mix itself.
    constexpr int changeAt = 16384;
    const auto input = signals::noise (changeAt + 8192);
    for (const auto& s : everySetup())
    {
        SCOPED_TRACE (nameOf (s));
        const int rampSamples = (int) (0.02 * s.rate);
        auto runWith = [&] (int blockSize, float startMix) {
            auto rig = rigFor (s, [&] (ProcessorRig& r) {
                r.setBand (0, 2, 12.0f, 2000.0f, 10.0f);
                r.set ("delta", 1.0f);
                r.set ("mix", startMix);
            });
            return rig->run (input, blockSize, [&] (int first) {
                if (first <= changeAt && changeAt < first + blockSize)
                    rig->set ("mix", 100.0f);
            });
        };

        const auto full = runWith (512, 100.0f);
        for (const int blockSize : { 1, 16, 512 })
        {
            const auto ramped = runWith (blockSize, 0.0f);
            auto mixAt = [&] (int i) {
                // the mix is the same on both channels and over the few samples around i
                double num = 0.0, den = 0.0;
                for (int k = i - 2; k <= i + 2; ++k)
                {
                    num += (double) ramped.getSample (0, k) * full.getSample (0, k);
                    den += (double) full.getSample (0, k) * full.getSample (0, k);
                }
                return num / den;
            };
            EXPECT_EQ (ramped.getMagnitude (0, changeAt), 0.0f) << blockSize;
            EXPECT_NEAR (mixAt (changeAt + rampSamples / 2), 0.5, 0.01) << blockSize;
            EXPECT_LT (mixAt (changeAt + rampSamples - 100), 0.96) << blockSize;
            EXPECT_NEAR (mixAt (changeAt + rampSamples + 100), 1.0, 1e-6) << blockSize;
        }
    }
}

void presenceAndAir (ProcessorRig& r)
{
    r.setBand (0, 2, 6.0f, 3300.0f);
    r.setBand (0, 3, -4.0f, 12000.0f, 5.0f, true);
}

// With an EQ setting, MIX 50 % is the plain average of the processed signal and the dry one. In
// LINEAR the dry one is the input delayed by the latency, so the blend reads |(1 + H) / 2|.
TEST (DryAlignment, HalfMixOfAnEqIsThePhaseCoherentAverage)
{
    const auto hz = measuredFrequencies();
    for (const auto& s : everySetup ({ 0, 2 }))
    {
        SCOPED_TRACE (nameOf (s));
        const auto wet = responseOf (s, presenceAndAir);
        const auto dry = responseOf (s, [] (ProcessorRig& r) { presenceAndAir (r); r.set ("mix", 0.0f); });
        const auto half = responseOf (s, [] (ProcessorRig& r) { presenceAndAir (r); r.set ("mix", 50.0f); });
        double worst = 0.0;
        for (size_t k = 0; k < hz.size(); ++k)
        {
            // NATURAL's dry side runs through the same oversamplers as its processed side.
            const auto d = s.linear ? std::complex<double> (1.0) : dry.values[k];
            if (s.linear)
            {
                EXPECT_LE (db (std::abs (dry.values[k] - 1.0)), -90.0) << hz[k] << " Hz: MIX 0 % is the input delayed by the latency";
            }
            const double error = db (std::abs (half.values[k])) - db (std::abs ((d + wet.values[k]) * 0.5));
            worst = juce::jmax (worst, std::abs (error));
            EXPECT_NEAR (error, 0.0, 0.1) << hz[k] << " Hz";
        }
        std::cout << std::fixed << std::setprecision (3) << "[figures] " << nameOf (s) << ": MIX 50 % off the average by at most " << worst << " dB\n";
    }
}

// MIX, DELTA and EQ IN switched while an EQ plays 1 kHz and 60 Hz: no tick in either phase, and in
// LINEAR none louder than in NATURAL. EQ IN reaches LINEAR's audio through a new kernel, so the run
// lasts until it has played. DELTA fades its dry side over 20 ms in both phases: LINEAR
// switches later by the FIR's delay, at the same moment of the input as NATURAL.
TEST (DryAlignment, SwitchingMixDeltaOrEqInDoesNotTickInEitherPhase)
{
    struct Change { const char* id; float from, to; };
    const Change changes[] = { { "mix", 100.0f, 50.0f }, { "delta", 0.0f, 1.0f }, { "eqIn", 1.0f, 0.0f } };
    constexpr int block = 512;

    std::map<std::string, tickmeasure::Result> natural;
    for (const auto& s : everySetup ({ 0, 2 }))
        for (const auto& c : changes)
        {
            SCOPED_TRACE (nameOf (s) + ", " + c.id);
            const int firLatency = s.linear ? (s.rate < 88000.0 ? 4096 : 8192) : 0;
            const int changeAt = 48 * block + firLatency, total = changeAt + (int) s.rate;
            juce::AudioBuffer<float> input (2, total);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < total; ++i)
                    input.setSample (ch, i, 0.251189f * (float) (std::sin (2.0 * pi * 1000.0 * i / s.rate) + std::sin (2.0 * pi * 60.0 * i / s.rate)));

            auto reference = rigFor (s, [&] (ProcessorRig& r) { presenceAndAir (r); r.set (c.id, c.from); });
            auto rig = rigFor (s, [&] (ProcessorRig& r) { presenceAndAir (r); r.set (c.id, c.from); });
            auto target = rigFor (s, [&] (ProcessorRig& r) { presenceAndAir (r); r.set (c.id, c.to); });
            const auto expected = reference->run (input, block);
            const auto settled = target->run (input, block);
            // Rendered offline, the new kernel lands at the same sample on any machine, however busy.
            rig->processor.setNonRealtime (true);
            const auto out = rig->run (input, block, [&] (int first) {
                if (first == changeAt)
                    rig->set (c.id, c.to);
            });

            const int tail = (int) (0.1 * s.rate);
            ASSERT_LT (signals::largestDifference (out, settled, total - tail), 1.0e-4f) << "the change has played";
            // EQ IN lands in LINEAR once its kernel plays: the whole run after the change counts.
            const auto tick = tickmeasure::measure (expected, out, changeAt, total, s.rate);
            std::cout << std::fixed << std::setprecision (1) << "[figures] " << nameOf (s) << ", " << c.id << " " << c.from << " to " << c.to
                      << ": tick " << tick.tickDb << " dBFS, step ratio " << std::setprecision (2) << tick.stepRatio << "\n";

            EXPECT_LE (tick.tickDb, -50.0);
            EXPECT_LE (tick.stepRatio, 1.1);
            const auto key = std::to_string ((int) s.rate) + std::to_string (s.os) + c.id;
            if (! s.linear)
            {
                natural[key] = tick;
                continue;
            }
            EXPECT_LE (tick.tickDb, juce::jmax (natural[key].tickDb + 3.0, -100.0));
            EXPECT_LE (tick.stepRatio, natural[key].stepRatio + 0.05);
        }
}
}
