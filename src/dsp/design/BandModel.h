#pragma once

#include "AnalogPrototype.h"
#include "dsp/EngineSettings.h"

#include <complex>

namespace quarel
{
/** The passive network's range, 10^(22/20): the boost group lifts by up to this, the cut group lowers by it. */
inline constexpr double kNetworkRange = 12.589254117941675;

/** The design input of one band. */
struct BandSettings
{
    int band = 0;          // band index 0-3 within a channel
    bool shelf = false;
    double freqHz = 1000.0;
    double gainDb = 0.0;   // knob gain, 0 when the band is switched out
    double bw = 5.0;       // bandwidth knob 0..10
    int type = -1;         // BandType, or -1 to derive it from band, shelf and freqHz
};

/** The design input of a band as the engine uses it; a band switched out designs flat. */
inline BandSettings designInput (const EngineSettings::Band& band, int bandIndex)
{
    return { bandIndex, band.shelf, band.freqHz, band.on ? (double) band.gainDb : 0.0, band.bw, -1 };
}

enum BandType
{
    bellBand = 0,
    lowShelfBand = 1,
    highShelfBand = 2,
    deepLowShelfBand = 3,  // band 0 below 39.4 Hz, with an extra high-pass
    airShelfBand = 4       // band 3 above 13856 Hz, bump fixed at 8 kHz
};

int bandType (const BandSettings& settings);
bool isLowShelf (int type);

/** The frequency the analogue model uses: band 1 is pulled up below 120 Hz. */
double warpLowFrequency (int band, double freqHz);

/** bw clamped to 0..10 (NaN reads as 0). */
double clampBandwidth (double bw);

/** Table lookups over bw = 0, 1, ..., 10. */
double linearInterpolate (const double (&table)[11], double bw);
double logInterpolate (const double (&table)[11], double bw);

/** Writes the band's analogue prototypes into room for two; returns how many (0, 1 or 2). */
int designPrototypes (const BandSettings& settings, AnalogPrototype* prototypes);

/** Corner in Hz of the deep low shelf's double-pole high-pass, or 0. */
double highPassCorner (const BandSettings& settings);

/** The passive network around the summed boost and cut groups. */
std::complex<double> passiveNetwork (std::complex<double> boostSum, std::complex<double> cutSum);
}
