/*
 * Turns one band's knob settings into one or two analogue prototypes for the passive network.
 * designPrototypes clamps the gain magnitude, warps band 1's frequency and picks the band type,
 * then hands off to the bell or shelf design. Shelves other than the deep low shelf may add a bump
 * prototype in the opposite network group. Bell coefficients come from 11-entry tables over bw =
 * 0..10, read by linear or logarithmic interpolation through tablePosition. passiveNetwork
 * combines the summed boost and cut group responses.
 */
#include "BandModel.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    // Rows are picked by tableRow and columns by bw through linearInterpolate. The entry is the dB
    // the network aims for at full knob gain, scaled linearly below it: at bw 5, row 0 gives 4.5,
    // so a knob at 10 dB aims for 2.25 dB.
    constexpr double bellRange[2][11] = {
        { 2.0, 2.02554321733, 2.18391116479, 2.58360023223, 3.32416038649, 4.5, 6.20192167208, 8.51796767404,
          11.5339547828, 15.3338422735, 20.0 },
        { 6.0, 6.02181589897, 6.15271129276, 6.47667438671, 7.06897904931, 8.0, 9.33672070697, 11.143553434,
          13.4828533452, 16.4152696758, 20.0 },
    };

    // Q at full gain
    constexpr double bellQA[2][11] = {
        { 1.15172943457, 1.27623787854, 1.42976711267, 1.63198918419, 1.89835677837, 2.29620657874, 2.88501846291,
          3.88598405125, 5.75822763723, 10.4474130425, 39.1878884565 },
        { 2.32507382962, 2.48276774289, 2.66291623011, 2.9110473083, 3.23735782627, 3.71405424578, 4.45322051284,
          5.66178048205, 7.84388812859, 12.9829172562, 39.1878884565 },
    };

    // Q at 6 dB
    constexpr double bellQB[2][11] = {
        { 0.818046806612, 0.908779620654, 1.01120462204, 1.13191418992, 1.27710681276, 1.44783683898, 1.66436729718,
          1.93710280307, 2.29082166161, 2.75901969255, 3.39427267452 },
        { 1.35029513338, 1.43612482311, 1.53616272151, 1.64180778751, 1.77066620694, 1.91579937286, 2.09396893787,
          2.32119018089, 2.58553574809, 2.96052675606, 3.39427267452 },
    };

    // Scales m^1.5 times k2 into the bump prototype's gain, so the bump vanishes at bw 0 and grows
    // with both bw and shelf gain.
    constexpr double bumpGainScale = 0.05143770604268813;
    constexpr double airBumpHz = 8000.0;
    constexpr double butterworthQ = 0.7071;
    constexpr double bumpQ = 2.0;

    // The knob gain beyond 20 dB would push the network's factor past its pole at G = D.
    double knobMagnitude (double gainDb) { return std::min (std::abs (gainDb), 20.0); }

    // dB to linear ratio: 6 dB gives about 1.995, and 0 dB gives 1.
    double amplitude (double db) { return std::pow (10.0, db / 20.0); }

    // The prototype gain for which the boost network reaches g at the centre (and the cut network 1 / g).
    double networkFactor (double g) { return (g - 1.0) / (1.0 - g / kNetworkRange); }

    // Band 0 reads row 0 of each bell table, and every other band reads row 1.
    int tableRow (int band) { return band == 0 ? 0 : 1; }

    AnalogPrototype singleSection (double k, AnalogSection section, bool boost)
    {
        AnalogPrototype p;
        p.k = k;
        p.sections[0] = section;
        p.count = 1;
        p.boost = boost;
        return p;
    }

    // Writes one band-pass prototype whose gain and Q both follow bw and the clamped knob
    // magnitude a.
    int designBell (const BandSettings& s, double a, double f, AnalogPrototype* out)
    {
        const int row = tableRow (s.band);
        const double range = linearInterpolate (bellRange[row], s.bw);
        const double k = networkFactor (amplitude (range * a / 20.0));
        const double qa = logInterpolate (bellQA[row], s.bw);
        const double qb = logInterpolate (bellQB[row], s.bw);
        // Q moves geometrically from qb toward qa as a rises: a = 20 gives qa, a = 6 gives qb, and
        // a = 13 gives sqrt(qa qb); below 6 the exponent exceeds 1 and Q extrapolates past qb.
        double q = qa * std::pow (qb / qa, (20.0 - std::min (a, 20.0)) / 14.0);
        if (s.gainDb < 0.0)
            q *= 1.3;

        // The sign of the gain picks the network group, so a cut uses the same k but is divided
        // out by passiveNetwork's cut factor.
        out[0] = singleSection (k, { AnalogSection::bandPass, kTwoPi * f, q }, s.gainDb > 0.0);
        return 1;
    }

    // Writes the shelf prototype and, when its gain is large enough, a bump prototype; returns how
    // many were written.
    int designShelf (const BandSettings& s, int type, double a, double f, AnalogPrototype* out)
    {
        const double m = clampBandwidth (s.bw) / 10.0;
        // Full-gain depth falls from 20 dB at bw 0 to 12 dB at bw 10.
        const double range = 20.0 - 0.8 * clampBandwidth (s.bw);
        const double k1 = networkFactor (amplitude (range * a / 20.0));
        const double k2 = networkFactor (amplitude (a));
        // The deep low shelf skips the 2^m shift here and gets its own 2^(3m) move in the switch.
        const double e = type == deepLowShelfBand ? 0.0 : 1.0;
        // Places the shelf's mid-level at f; 2^m moves it by up to an octave as bw rises.
        const double shift = std::pow (2.0, m * e) / std::sqrt ((1.0 + k2 / kNetworkRange) * (1.0 + k2));

        // m^1.5 is 0 at bw 0, so no bump is written there.
        double bump = bumpGainScale * std::pow (m, 1.5) * k2;
        double bumpHz = f;
        AnalogSection section { AnalogSection::lowPass1, kTwoPi * f * shift, butterworthQ };

        switch (type)
        {
            case lowShelfBand: break;
            // The high shelf divides by shift where the low shelf multiplies, mirroring the move.
            case highShelfBand: section = { AnalogSection::highPass1, kTwoPi * f / shift, butterworthQ }; break;
            // Raises the corner by up to three octaves (8 times at bw 10) and drops the bump.
            case deepLowShelfBand:
                section.w *= std::pow (2.0, 3.0 * m);
                bump = 0.0;
                break;
            // The remaining type is the air shelf: a high-pass shape whose bump is 15% larger and
            // pinned at airBumpHz instead of f.
            default:
                section = { AnalogSection::highPass1, kTwoPi * f / shift, butterworthQ };
                bump *= 1.15;
                bumpHz = airBumpHz;
                break;
        }

        const bool boost = s.gainDb > 0.0;
        out[0] = singleSection (k1, section, boost);
        // The negated comparison also returns a single prototype when bump is NaN.
        if (! (bump > 1e-9))
            return 1;

        // The bump always works against the shelf.
        out[1] = singleSection (bump, { AnalogSection::bandPass, kTwoPi * bumpHz, bumpQ }, ! boost);
        return 2;
    }
}

// An explicit type in 0..4 wins. Otherwise, for example, a shelf on band 0 at 30 Hz is a deep low
// shelf, a shelf on band 3 at 15 kHz is an air shelf, a shelf on band 1 is a low shelf and one on
// band 2 a high shelf.
int bandType (const BandSettings& s)
{
    if (s.type >= bellBand && s.type <= airShelfBand)
        return s.type;
    if (! s.shelf)
        return bellBand;
    if (s.band == 0 && s.freqHz < 39.4)
        return deepLowShelfBand;
    if (s.band == 3 && s.freqHz > 13856.0)
        return airShelfBand;
    return s.band <= 1 ? lowShelfBand : highShelfBand;
}

bool isLowShelf (int type) { return type == lowShelfBand || type == deepLowShelfBand; }

// t runs from 0 at 120 Hz to 1 at 82 Hz and below, so 101 Hz gives t = 0.5 and about 112.1 Hz. NaN
// and other bands pass through unchanged.
double warpLowFrequency (int band, double freqHz)
{
    if (band != 1 || ! (freqHz < 120.0))
        return freqHz;
    const double t = std::clamp ((120.0 - freqHz) / 38.0, 0.0, 1.0);
    return freqHz * (1.0 + 0.2195121951219512 * t);
}

double clampBandwidth (double bw)
{
    if (! (bw > 0.0))
        return 0.0;
    return std::min (bw, 10.0);
}

namespace
{
    struct TablePosition
    {
        int i;
        double f;
    };

    // i is capped at 9 so that i + 1 stays inside the table: bw 3.25 gives i 3 and f 0.25, and bw
    // 10 gives i 9 and f 1, the last entry.
    TablePosition tablePosition (double bw)
    {
        const double x = clampBandwidth (bw);
        const int i = std::min (static_cast<int> (x), 9);
        return { i, x - i };
    }
}

double linearInterpolate (const double (&table)[11], double bw)
{
    const auto [i, f] = tablePosition (bw);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Interpolates geometrically between neighbouring entries, so every table read this way must hold
// positive values.
double logInterpolate (const double (&table)[11], double bw)
{
    const auto [i, f] = tablePosition (bw);
    const double lo = std::log (table[i]);
    return std::exp (lo + (std::log (table[i + 1]) - lo) * f);
}

// A gain under 1e-6 in magnitude, or NaN, designs no prototype, which leaves the band flat.
int designPrototypes (const BandSettings& s, AnalogPrototype* prototypes)
{
    if (! (std::abs (s.gainDb) >= 1e-6))
        return 0;

    const double a = knobMagnitude (s.gainDb);
    const double f = warpLowFrequency (s.band, s.freqHz);
    const int type = bandType (s);
    if (type == bellBand)
        return designBell (s, a, f, prototypes);
    return designShelf (s, type, a, f, prototypes);
}

// corner = freqHz x bw / 20 x min(|gain| / 2, 1): 30 Hz at bw 10 and 6 dB gives 15 Hz, and at 1 dB
// gives 7.5 Hz.
double highPassCorner (const BandSettings& s)
{
    if (s.band != 0 || bandType (s) != deepLowShelfBand)
        return 0.0;
    return s.freqHz * 0.5 * clampBandwidth (s.bw) / 10.0 * std::min (0.5 * std::abs (s.gainDb), 1.0);
}

// With both sums 0 the result is 1. The boost factor (1 + B) / (1 + B / D) approaches D, 22 dB, as
// B grows, and the cut factor is its mirror. Solving (1 + k) / (1 + k / D) = g gives
// networkFactor's k = (g - 1) / (1 - g / D).
std::complex<double> passiveNetwork (std::complex<double> boostSum, std::complex<double> cutSum)
{
    return ((1.0 + boostSum) / (1.0 + boostSum / kNetworkRange)) * ((1.0 + cutSum / kNetworkRange) / (1.0 + cutSum));
}
}
