#pragma once

#include "dsp/EngineSettings.h"

#include <array>
#include <vector>

namespace quarel
{
/** One channel's four bands and two filters as EQ MATCH proposes them. */
struct MatchSetting
{
    // The same fields and meaning as a band of the engine's settings.
    using Band = EngineSettings::Band;

    std::array<Band, 4> bands;
    int hpf = 0;    // filter choices 0 (off) to 7
    int lpf = 0;
};

struct MatchResult : MatchSetting
{
    std::vector<double> centres;  // analysis centres in Hz
    std::vector<double> target;   // dB per centre
    std::vector<double> model;    // the proposed setting's analogue response, dB per centre
    double initialRms = 0.0;      // weighted error before and after the search
    double finalRms = 0.0;
};

/**
    Searches band shapes, detent frequencies, bandwidths and gains, then the filter choices, so that
    the channel's analogue model moves the source spectrum towards the reference by amount (0 to 1).
    Both spectra are power spectra of the analyser's bins at sampleRate.
*/
MatchResult fitMatchBands (const std::vector<double>& reference, const std::vector<double>& source,
                           double sampleRate, double amount);
}
