/*
 * Evaluates a band's analogue response for the screen and for gain calibration. analogResponse
 * sums each prototype into the boost or cut group, passes both through passiveNetwork and
 * optionally a squared first-order high-pass. analogPeakDb samples that response on a log grid,
 * solveTrueGain bisects the knob gain against that peak, and bandCurvePoints samples 480 points to
 * place the marker. BandPrototypes designs the prototypes once per call so every sample reuses
 * them.
 */
#include "BandResponse.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    constexpr int peakPoints = 128;
    constexpr int curvePoints = 480;
    constexpr int trueGainSteps = 14;

    double signOf (double gainDb) { return gainDb >= 0.0 ? 1.0 : -1.0; }

    struct BandPrototypes
    {
        AnalogPrototype p[2];
        int count = 0;
        double hpCorner = 0.0;

        explicit BandPrototypes (const BandSettings& s)
            : count (designPrototypes (s, p)), hpCorner (highPassCorner (s)) {}

        double db (double hz) const { return analogResponseDb (p, count, hpCorner, hz); }
    };

    // i = 0 gives 2 Hz and i = 479 gives 60 kHz, spaced evenly in log frequency.
    double curveFrequency (int i) { return 2.0 * std::pow (30000.0, i / double (curvePoints - 1)); }

    // Multiplying by sign turns the search for the deepest cut into a search for a maximum. The
    // strict > keeps the first of equal values, and 0 is returned when no point falls in lo..hi.
    int firstLargest (const double* values, const double* hz, double sign, double lo, double hi)
    {
        int best = -1;
        for (int i = 0; i < curvePoints; ++i)
            if (hz[i] >= lo && hz[i] <= hi && (best < 0 || sign * values[i] > sign * values[best]))
                best = i;
        return std::max (best, 0);
    }

    bool crosses (double lower, double upper, double level) { return (lower - level) * (upper - level) <= 0.0; }

    // Finds where the curve passes half the peak dB: a low shelf searches upward from top, other
    // shelves downward. It interpolates linearly in dB and geometrically in Hz, so 7 dB and 5 dB
    // around a level of 6 dB gives the geometric mean of the two frequencies.
    double halfLevelFrequency (const double* db, const double* hz, int top, bool lowShelf)
    {
        const double level = db[top] / 2.0;
        int lower = -1;
        if (lowShelf)
        {
            for (int j = top; j < curvePoints - 1 && lower < 0; ++j)
                if (crosses (db[j], db[j + 1], level))
                    lower = j;
        }
        else
        {
            for (int j = top; j >= 1 && lower < 0; --j)
                if (crosses (db[j - 1], db[j], level))
                    lower = j - 1;
        }
        // With no crossing, the peak frequency stands in.
        if (lower < 0)
            return hz[top];

        const int upper = lower + 1;
        // 1e-300 keeps a flat pair lying exactly on the level from dividing by zero.
        const double position = (level - db[lower]) / (db[upper] - db[lower] + 1e-300);
        return hz[lower] * std::pow (hz[upper] / hz[lower], position);
    }
}

std::complex<double> analogResponse (const AnalogPrototype* prototypes, int count, double hpCornerHz, double hz)
{
    const std::complex<double> s (0.0, kTwoPi * hz);
    std::complex<double> boostSum, cutSum;
    for (int i = 0; i < count; ++i)
        (prototypes[i].boost ? boostSum : cutSum) += prototypes[i].response (s);

    auto h = passiveNetwork (boostSum, cutSum);
    if (hpCornerHz > 0.0)
    {
        // x = hz / corner; at hz equal to the corner each factor has magnitude 1/sqrt(2), so the
        // squared high-pass reads about -6 dB.
        const std::complex<double> jx (0.0, hz / hpCornerHz);
        const auto hp = jx / (1.0 + jx);
        h *= hp * hp;
    }
    return h;
}

double magnitudeDb (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h) + 1e-12); }

double analogResponseDb (const AnalogPrototype* prototypes, int count, double hpCornerHz, double hz)
{
    return magnitudeDb (analogResponse (prototypes, count, hpCornerHz, hz));
}

double analogPeakDb (const BandSettings& s)
{
    const BandPrototypes band (s);
    if (band.count == 0)
        return 0.0;

    const double sign = signOf (s.gainDb);
    // Starts from the warped centre clamped to 20 Hz..20 kHz, then takes 128 log points across
    // that range.
    double d = sign * band.db (std::clamp (warpLowFrequency (s.band, s.freqHz), 20.0, 20000.0));
    for (int i = 0; i < peakPoints; ++i)
        d = std::max (d, sign * band.db (20.0 * std::pow (1000.0, i / double (peakPoints - 1))));
    // A response that never crosses to the gain's side reads 0 rather than a value of the wrong
    // sign.
    return std::max (0.0, d) * sign;
}

double solveTrueGain (const BandSettings& settings, double targetDb)
{
    if (! (std::abs (targetDb) >= 1e-6))
        return 0.0;

    const double sign = targetDb > 0.0 ? 1.0 : -1.0;
    const double target = std::abs (targetDb);
    auto s = settings;
    s.gainDb = 20.0 * sign;
    // A target at or beyond the peak of a 20 dB knob returns the full knob gain.
    if (target >= std::abs (analogPeakDb (s)))
        return 20.0 * sign;

    // Treats the peak as rising with knob gain; 14 halvings of 0..20 narrow it to about 0.0012 dB
    // before the midpoint is taken.
    double lo = 0.0, hi = 20.0;
    for (int i = 0; i < trueGainSteps; ++i)
    {
        const double mid = (lo + hi) / 2.0;
        s.gainDb = mid * sign;
        if (target > std::abs (analogPeakDb (s)))
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0 * sign;
}

BandMarker bandCurvePoints (const BandSettings& s)
{
    BandMarker marker;
    const BandPrototypes band (s);
    if (band.count == 0)
        return marker;

    double hz[curvePoints], db[curvePoints];
    for (int i = 0; i < curvePoints; ++i)
    {
        hz[i] = curveFrequency (i);
        db[i] = band.db (hz[i]);
    }

    const double sign = signOf (s.gainDb);
    // top searches the whole curve, audibleTop only 20 Hz..20 kHz.
    const int top = firstLargest (db, hz, sign, 0.0, HUGE_VAL);
    const int audibleTop = firstLargest (db, hz, sign, 20.0, 20000.0);

    marker.levelDb = analogPeakDb (s);
    marker.peakHz = hz[audibleTop];
    marker.shelfHz = hz[top];

    const int type = bandType (s);
    // For shelves the marker moves to the half-level frequency instead of the extreme point.
    if (type != bellBand)
        marker.shelfHz = halfLevelFrequency (db, hz, top, isLowShelf (type));
    return marker;
}
}
