// Prints the cost of a band refit and of a full eight-band redesign, the accuracy of the digital bands against
// the analogue model per design rate, and the largest four-band channel gain up to Nyquist.
#include "dsp/design/BandResponse.h"
#include "dsp/design/ChannelDesign.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace quarel;

namespace
{
// The rates that benchAccuracy and benchChannelGain each run at, in this order; benchSpeed uses 96
// kHz alone.
constexpr double designRates[] = { 88200.0, 96000.0, 176400.0, 192000.0 };

// Wall time since construction, so a Clock declared just before some work times that work;
// microseconds can be read again without resetting it.
struct Clock
{
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double microseconds() const
    {
        return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    }
};

// Frequency is log-uniform between the band's first and eleventh detent, so each octave of the
// range is as likely as any other; shelf or bell is an even draw.
BandSettings randomBand (std::mt19937& rng, int band)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    BandSettings s;
    s.band = band;
    s.shelf = unit (rng) < 0.5;
    const double lo = kFreqDetents[band][0], hi = kFreqDetents[band][10];
    s.freqHz = lo * std::pow (hi / lo, unit (rng));
    // About 15 % of gains are exactly -20 dB and 15 % exactly +20 dB, ends a uniform draw would
    // almost never hit; the rest are uniform over that range.
    s.gainDb = unit (rng) < 0.3 ? (unit (rng) < 0.5 ? -20.0 : 20.0) : -20.0 + 40.0 * unit (rng);
    // A fifth of bandwidths sit exactly at 0 or 10 (the rounded draw picks either end); the rest
    // are uniform between them.
    s.bw = unit (rng) < 0.2 ? std::round (unit (rng)) * 10.0 : 10.0 * unit (rng);
    return s;
}

// Times a single-band refit with the last designBand argument false and then true (printed as the
// cached grid), and a redesign of two four-band channels, all at 96 kHz over 4000 bands from a
// fixed seed, so every run sees the same settings.
void benchSpeed()
{
    EqDesign design;
    design.prepare (96000.0);
    std::mt19937 rng (7);

    constexpr int bandCount = 4000;
    std::vector<BandSettings> bands;
    for (int i = 0; i < bandCount; ++i)
        bands.push_back (randomBand (rng, i % 4));

    ChannelDesign channel;
    // Each result feeds the volatile sink, so the design calls cannot be dropped as unused work.
    volatile double sink = 0.0;
    std::vector<double> perCall;
    Clock refit;
    for (const auto& b : bands)
    {
        Clock one;
        designBand (design, b, channel, false);
        perCall.push_back (one.microseconds());
        sink = sink + channel.sections[2 * b.band].margin;
    }
    // The refit clock spans the whole loop, the per-call clocks and pushes included, so refitUs
    // carries that overhead; perCall gives the spread.
    const double refitUs = refit.microseconds() / bandCount;
    std::sort (perCall.begin(), perCall.end());
    // With 4000 calls, index 3960 is the 99th percentile; after sorting, the last entry is the
    // slowest call.
    const double refitP99 = perCall[perCall.size() * 99 / 100], refitMax = perCall.back();

    Clock cached;
    for (const auto& b : bands)
    {
        designBand (design, b, channel, true);
        sink = sink + channel.sections[2 * b.band].margin;
    }
    const double cachedUs = cached.microseconds() / bandCount;

    ChannelDesign channels[2];
    // Each redesign takes eight consecutive bands, four per channel: redesign i uses bands 8i to
    // 8i+7, so 500 redesigns use all 4000, and because of i % 4 each channel gets band indices 0,
    // 1, 2, 3.
    constexpr int redesigns = bandCount / 8;
    Clock full;
    for (int i = 0; i < redesigns; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const BandSettings* four = bands.data() + 8 * i + 4 * c;
            const BandSettings channelBands[4] = { four[0], four[1], four[2], four[3] };
            designChannel (design, channelBands, channels[c], false);
            sink = sink + channels[c].sections[0].margin;
        }
    // Per redesign of both channels, which is the eight-band redesign printed.
    const double fullUs = full.microseconds() / redesigns;

    std::printf ("speed at 96 kHz: band refit %.2f us (p99 %.2f, max %.2f; cached grid %.2f us), "
                 "eight-band redesign %.2f us\n",
                 refitUs, refitP99, refitMax, cachedUs, fullUs);
}

struct Percentiles
{
    double median, p99, worst;
};

// Sorts the caller's vector in place and picks the nearest rank: for 1001 values the median is
// index 500 and p99 index 990; worst is the largest; an empty vector gives zeros.
Percentiles percentiles (std::vector<double>& v)
{
    if (v.empty())
        return { 0, 0, 0 };
    std::sort (v.begin(), v.end());
    auto at = [&] (double q) { return v[std::min (v.size() - 1, static_cast<size_t> (q * (v.size() - 1) + 0.5))]; };
    return { at (0.5), at (0.99), v.back() };
}

// A channel fails when any valid section has unstable poles, or when any section, valid or not,
// has a non-finite coefficient among its first nb numerator terms.
bool channelIsSound (const ChannelDesign& c)
{
    for (const auto& s : c.sections)
        if (s.valid && ! s.hasStablePoles())
            return false;
    for (const auto& s : c.sections)
        for (int n = 0; n < s.nb; ++n)
            if (! std::isfinite (s.b[n]))
                return false;
    return true;
}

// Sweeps every band, bell and shelf, the 11 detents, the 11 integer bandwidths and the 40 nonzero
// integer gains (4·2·11·11·40 = 38720 designs), comparing the digital magnitude with the analogue
// model at 200 points.
void benchAccuracy (double rate)
{
    EqDesign design;
    design.prepare (rate);

    constexpr int points = 200;
    double hz[points];
    // Log-spaced: i = 0 gives 20 Hz and i = 199 gives 20 kHz, a ratio of 1000 overall.
    for (int i = 0; i < points; ++i)
        hz[i] = 20.0 * std::pow (1000.0, i / double (points - 1));

    std::vector<double> designErrors, pointErrors;
    int unsound = 0, dropped = 0;
    BandSettings worstBand;
    double worstError = -1.0, worstHz = 0.0;

    for (int band = 0; band < 4; ++band)
        for (int shelf = 0; shelf < 2; ++shelf)
            for (int detent = 0; detent < 11; ++detent)
                for (int bw = 0; bw <= 10; ++bw)
                    for (int gain = -20; gain <= 20; ++gain)
                    {
                        if (gain == 0)
                            continue;
                        const BandSettings s { band, shelf == 1, kFreqDetents[band][detent], double (gain), double (bw), -1 };
                        AnalogPrototype prototypes[2];
                        const int n = designPrototypes (s, prototypes);
                        const double corner = highPassCorner (s);

                        ChannelDesign channel;
                        designBand (design, s, channel, false);
                        if (! channelIsSound (channel))
                            ++unsound;
                        int validCount = 0;
                        for (const auto& sec : channel.sections)
                            validCount += sec.valid ? 1 : 0;
                        // A design counts as dropped when it has fewer valid sections than the
                        // number of prototypes designPrototypes returned.
                        if (validCount < n)
                            ++dropped;

                        double errorOfDesign = 0.0, errorHz = 0.0;
                        for (double f : hz)
                        {
                            const double e = std::abs (magnitudeDb (channel.response (f, rate))
                                                       - analogResponseDb (prototypes, n, corner, f));
                            // A non-finite difference counts as a 1e9 dB error, so it ranks as the
                            // worst instead of upsetting the sort.
                            const double error = std::isfinite (e) ? e : 1e9;
                            pointErrors.push_back (error);
                            if (error > errorOfDesign)
                                errorOfDesign = error, errorHz = f;
                        }
                        designErrors.push_back (errorOfDesign);
                        if (errorOfDesign > worstError)
                            worstError = errorOfDesign, worstBand = s, worstHz = errorHz;
                    }

    const auto perDesign = percentiles (designErrors);
    const auto perPoint = percentiles (pointErrors);
    std::printf ("%6.1f kHz: %zu designs; per-design worst error dB: median %.4f p99 %.4f worst %.4f; "
                 "per-point: median %.5f p99 %.4f; unstable/NaN %d; bands losing sections %d\n",
                 rate / 1000.0, designErrors.size(), perDesign.median, perDesign.p99, perDesign.worst,
                 perPoint.median, perPoint.p99, unsound, dropped);
    std::printf ("           worst at band %d %s %.0f Hz gain %.0f bw %.0f, error at %.0f Hz\n", worstBand.band,
                 worstBand.shelf ? "shelf" : "bell", worstBand.freqHz, worstBand.gainDb, worstBand.bw, worstHz);
}

// Finds the largest magnitude from 5 Hz to Nyquist over 8000 random four-band channels, kept apart
// for even channels, whose gains are all forced to +20 dB, and odd channels, whose gains stay
// random.
void benchChannelGain (double rate)
{
    EqDesign design;
    design.prepare (rate);
    std::mt19937 rng (1234);

    constexpr int points = 700;
    std::vector<double> hz;
    // Log-spaced: i = 0 gives 5 Hz and i = 699 gives rate / 2, for example 48 kHz at 96 kHz.
    for (int i = 0; i < points; ++i)
        hz.push_back (5.0 * std::pow (0.5 * rate / 5.0, i / double (points - 1)));

    // Two populations: every band boosted to the full knob, and bands of either sign.
    struct Worst
    {
        double db = -1e9, hz = 0.0;
        BandSettings bands[4];
    } worst[2];
    int unsound = 0;
    constexpr int channels = 8000;
    for (int c = 0; c < channels; ++c)
    {
        const int population = c % 2;
        BandSettings bands[4];
        for (int b = 0; b < 4; ++b)
        {
            bands[b] = randomBand (rng, b);
            if (population == 0)
                bands[b].gainDb = 20.0;
        }
        ChannelDesign channel;
        designChannel (design, bands, channel, false);
        if (! channelIsSound (channel))
            ++unsound;
        for (double f : hz)
        {
            const double db = magnitudeDb (channel.response (f, rate));
            // Every non-finite point also adds to unsound, so one bad channel can count many times
            // on top of its channelIsSound failure.
            if (! std::isfinite (db))
                ++unsound;
            else if (db > worst[population].db)
            {
                worst[population].db = db;
                worst[population].hz = f;
                // The four bands are kept with the peak so that the printed worst case can be
                // rebuilt.
                std::copy (bands, bands + 4, worst[population].bands);
            }
        }
    }
    std::printf ("%6.1f kHz: max channel gain up to Nyquist over %d channels: all bands +20 dB %.3f dB, "
                 "mixed signs %.3f dB; unstable/NaN %d\n",
                 rate / 1000.0, channels, worst[0].db, worst[1].db, unsound);
    for (const auto& w : worst)
    {
        std::printf ("           %.3f dB at %.0f Hz:", w.db, w.hz);
        for (const auto& b : w.bands)
            std::printf (" [%d %s %.0f Hz %+.1f dB bw %.2f]", b.band, b.shelf ? "shelf" : "bell", b.freqHz, b.gainDb, b.bw);
        std::printf ("\n");
    }
}
}

// Runs the speed bench once, then accuracy at every design rate, then channel gain at every design
// rate, all printing to stdout.
int main()
{
    benchSpeed();
    std::printf ("accuracy, digital band network against the analogue model, 20 Hz to 20 kHz:\n");
    for (double rate : designRates)
        benchAccuracy (rate);
    for (double rate : designRates)
        benchChannelGain (rate);
    return 0;
}
