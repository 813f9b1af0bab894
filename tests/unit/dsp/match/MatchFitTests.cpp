/*
 * Checks fitMatchBands. The reference spectrum is a tilted, resonant source times a known power
 * response: flat, a high shelf, a high-pass or a low-pass. The fit must give a legal setting, with
 * frequencies on detents, bandwidth and gain on their grids and off bands at zero gain. It must
 * also lower the rms error, use the filters the shape needs and scale with amount. An amount of
 * zero, below zero or NaN must leave the starting bands untouched.
 */
#include <gtest/gtest.h>

#include "dsp/match/MatchAnalyser.h"
#include "dsp/match/MatchFit.h"
#include "dsp/BandTables.h"

#include <cmath>
#include <functional>

using quarel::MatchAnalyser;

namespace
{
constexpr double rate = 48000.0;

// Clamped to 1 Hz, so bin 0 takes no log2 of zero and no divide by a zero square root.
double binHz (size_t j) { return std::max (1.0, (double) j * rate / MatchAnalyser::frameSize); }

// A source with a gentle tilt and a resonance, so that it is no flat line itself.
std::vector<double> sourceSpectrum()
{
    std::vector<double> p ((size_t) MatchAnalyser::numBins);
    for (size_t j = 0; j < p.size(); ++j)
        p[j] = (1.0 + 4.0 * std::exp (-std::pow (std::log2 (binHz (j) / 300.0), 2.0))) / std::sqrt (binHz (j));
    return p;
}

// Power gains |H|^2 of shapes a mix engineer would ask for, written out independently of the band model.
double highShelf (double f) { const double x = (f / 3000.0) * (f / 3000.0); return (1.0 + 4.0 * x) / (1.0 + x); }
// A sixth-order slope that is 0.5 at 60 Hz.
double highPass (double f) { const double x = std::pow (f / 60.0, 6.0); return x / (1.0 + x); }
// A sixth-order slope that is 0.5 at 6 kHz.
double lowPass (double f) { const double x = std::pow (f / 6000.0, 6.0); return 1.0 / (1.0 + x); }

struct FitCase
{
    const char* name;
    std::function<double (double)> powerGain;   // reference = source times this
    double amount;
};

quarel::MatchResult fit (const FitCase& c)
{
    auto source = sourceSpectrum();
    auto reference = source;
    for (size_t j = 0; j < reference.size(); ++j)
        reference[j] *= c.powerGain (binHz (j));
    return quarel::fitMatchBands (reference, source, rate, c.amount);
}

// A value lies on the grid if it is within a thousandth of a step of a whole multiple.
bool onGrid (double value, double step) { return std::abs (value / step - std::round (value / step)) < 1e-3; }

void expectLegalSetting (const quarel::MatchResult& r, const char* name)
{
    // Each band's frequency must be one of that band's own detents.
    for (int i = 0; i < 4; ++i)
    {
        const auto& band = r.bands[(size_t) i];
        const auto& detents = quarel::kFreqDetents[i];
        EXPECT_NE (std::find (std::begin (detents), std::end (detents), band.freqHz), std::end (detents))
            << name << " band " << i + 1 << " at " << band.freqHz << " Hz";
        EXPECT_TRUE (onGrid (band.bw, 0.5) && band.bw >= 0.0f && band.bw <= 10.0f) << name << " bw " << band.bw;
        EXPECT_TRUE (onGrid (band.gainDb, 0.1) && std::abs (band.gainDb) <= 20.0f) << name << " gain " << band.gainDb;
        // A band whose gain would stay below 0.3 dB is switched off.
        EXPECT_EQ (band.on, std::abs (band.gainDb) >= 0.3f) << name;
        EXPECT_TRUE (band.on || band.gainDb == 0.0f) << name;
    }
    // Filter choices are indices from 0 to 7, where 0 means no filter.
    EXPECT_TRUE (r.hpf >= 0 && r.hpf <= 7 && r.lpf >= 0 && r.lpf <= 7) << name;
    // model and target hold one value per centre.
    EXPECT_EQ (r.model.size(), r.centres.size()) << name;
    EXPECT_EQ (r.target.size(), r.centres.size()) << name;
}
}

TEST (MatchFit, SearchesTowardsTheReference)
{
    struct Expect { bool anyBandOn; double maxErrorRatio; bool usesHpf; bool usesLpf; };
    const std::pair<FitCase, Expect> cases[] = {
        { { "same", [] (double) { return 1.0; }, 1.0 }, { false, 1.0, false, false } },
        { { "high shelf", highShelf, 1.0 }, { true, 0.2, false, false } },
        { { "high-passed", highPass, 1.0 }, { true, 0.3, true, false } },
        { { "low-passed", lowPass, 1.0 }, { true, 0.3, false, true } },
    };

    for (const auto& [c, expect] : cases)
    {
        const auto r = fit (c);
        expectLegalSetting (r, c.name);

        const bool anyOn = std::any_of (r.bands.begin(), r.bands.end(), [] (const auto& b) { return b.on; });
        EXPECT_EQ (anyOn, expect.anyBandOn) << c.name;
        // With no band on (the flat case), the fit must reach an error of almost zero.
        EXPECT_LE (r.finalRms, expect.anyBandOn ? expect.maxErrorRatio * r.initialRms : 1e-6) << c.name;
        EXPECT_EQ (r.hpf > 0, expect.usesHpf) << c.name;
        EXPECT_EQ (r.lpf > 0, expect.usesLpf) << c.name;
    }
}

TEST (MatchFit, AmountScalesTheTargetAndZeroSwitchesEveryBandOff)
{
    const auto full = fit ({ "shelf 100", highShelf, 1.0 });
    const auto half = fit ({ "shelf 50", highShelf, 0.5 });
    // The target scales exactly by amount.
    for (size_t k = 0; k < full.target.size(); ++k)
        EXPECT_NEAR (half.target[k], 0.5 * full.target[k], 1e-9);

    // Half the correction needs less gain at the top than the full one.
    auto topGain = [] (const quarel::MatchResult& r)
    {
        // Model gain at the last centre minus that at the first.
        return r.model.back() - r.model.front();
    };
    EXPECT_LT (topGain (half), topGain (full));
    // Half the amount must still give more than a quarter of the full rise, so that the lower
    // amount is not simply ignored.
    EXPECT_GT (topGain (half), 0.25 * topGain (full));

    // Zero, negative and NaN amounts all count as no correction.
    for (double amount : { 0.0, -1.0, std::nan ("") })
    {
        const auto off = fit ({ "shelf 0", highShelf, amount });
        expectLegalSetting (off, "amount 0");
        const float start[4] = { 100.0f, 560.0f, 2200.0f, 8200.0f };
        for (int i = 0; i < 4; ++i)
        {
            const auto& b = off.bands[(size_t) i];
            EXPECT_FALSE (b.on);
            EXPECT_EQ (b.shelf, i == 0 || i == 3);
            EXPECT_EQ (b.freqHz, start[i]);
            EXPECT_EQ (b.bw, 5.0f);
        }
        EXPECT_EQ (off.hpf, 0);
        EXPECT_EQ (off.lpf, 0);
        // Nothing was fitted, so the error is unchanged.
        EXPECT_EQ (off.finalRms, off.initialRms);
    }
}
