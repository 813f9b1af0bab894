#include <gtest/gtest.h>

#include "ProcessorRig.h"

#include <complex>
#include <functional>
#include <iomanip>
#include <iostream>
#include <vector>

// MIX, DELTA and EQ IN combine the processed signal with the dry one or with the EQ's input. Both
// sides must be aligned in phase, not only in time, in either phase mode, at every rate and
// oversampling choice: else a parallel blend loses its top octave and DELTA plays the oversamplers.
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct Setup
{
    bool linear;
    double rate;
    int os;
};

std::vector<Setup> everySetup (std::initializer_list<int> oversampling)
{
    std::vector<Setup> setups;
    for (const bool linear : { false, true })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int os : oversampling)
                setups.push_back ({ linear, rate, os });
    return setups;
}

std::string nameOf (const Setup& s)
{
    return (s.linear ? "LINEAR " : "NATURAL ") + std::to_string ((int) s.rate) + " Hz, os " + std::to_string (s.os);
}

using Settings = std::function<void (ProcessorRig&)>;

// The settings apply before prepare, so a linear-phase kernel for them plays from the first sample.
std::unique_ptr<ProcessorRig> rigFor (const Setup& s, const Settings& settings)
{
    auto rig = std::make_unique<ProcessorRig> (s.rate);
    rig->setNeutral();
    rig->set ("os", (float) s.os);
    rig->set ("phase", s.linear ? 1.0f : 0.0f);
    settings (*rig);
    rig->processor.prepareToPlay (s.rate, rig->maximumBlock);
    return rig;
}

// Complex response of channel 0, the reported latency taken out, at the given frequencies.
struct Response
{
    std::vector<std::complex<double>> values;
    int latency = 0;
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

Response responseOf (const Setup& s, const Settings& settings)
{
    auto rig = rigFor (s, settings);
    Response r;
    r.latency = rig->processor.getLatencySamples();
    juce::AudioBuffer<float> impulse (2, r.latency + 8192);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto out = rig->run (impulse, 512);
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
        const auto delta = responseOf (s, [] (ProcessorRig& r) { r.set ("delta", 1.0f); });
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

        EXPECT_GE (silentUpTo, 19000.0);
        EXPECT_LE (worstEqIn, -90.0);
        EXPECT_LE (worstMix, 0.05);
    }
}
}
