#pragma once

#include "BandModel.h"

#include <complex>

namespace quarel
{
/** The band-curve readout for the screen. */
struct BandMarker
{
    double levelDb = 0.0;  // signed peak of the band
    double peakHz = 0.0;   // where the response is largest between 20 Hz and 20 kHz
    double shelfHz = 0.0;  // shelves: the half-level frequency; bells: where the response is largest
};

/** The analogue network of the given prototypes (one band's or a whole channel's) at hz, with the optional
    double-pole high-pass at hpCornerHz (none when 0). */
std::complex<double> analogResponse (const AnalogPrototype* prototypes, int count, double hpCornerHz, double hz);
double analogResponseDb (const AnalogPrototype* prototypes, int count, double hpCornerHz, double hz);

/** Signed peak of the band's analogue response in dB over 20 Hz to 20 kHz. */
double analogPeakDb (const BandSettings& settings);

/** The knob gain whose analogue peak reaches targetDb (settings.gainDb is ignored). */
double solveTrueGain (const BandSettings& settings, double targetDb);

BandMarker bandCurvePoints (const BandSettings& settings);

/** 20 log10 (|h| + 1e-12), so that silence reads -240 dB. */
double magnitudeDb (std::complex<double> h);
}
