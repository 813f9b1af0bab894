/*
 * Keeps the display's band markers and channel designs cached, recomputing each only when its
 * settings or the rate change. responseDb is the entry for curves: it calls prepareModel first,
 * because channelDesign dereferences curveModel and a rate change must drop every channel design
 * made at the old rate. It then multiplies in the chosen high- and low-pass responses and converts
 * the product to dB.
 */
#include "ResponseCurves.h"

#include "ParameterLayout.h"
#include "dsp/design/FilterDesigns.h"

#include <cmath>

namespace
{
    // Doubles compared for equality, so a NaN counts as a change.
    bool sameShape (const quarel::BandSettings& a, const quarel::BandSettings& b)
    {
        return a.shelf == b.shelf && a.freqHz == b.freqHz && a.gainDb == b.gainDb && a.bw == b.bw;
    }
}

quarel::BandMarker ResponseCurves::bandCurve (int channel, const quarel::BandSettings& settings)
{
    auto& entry = bandMarkers[juce::jlimit (0, 1, channel)][juce::jlimit (0, 3, settings.band)];
    // The slot is picked by settings.band, so sameShape need not compare the band number itself.
    if (entry.valid && sameShape (entry.settings, settings))
        return entry.marker;

    entry.settings = settings;
    // A band at 0 dB has no visible bump, so it gets an empty marker and no points are computed.
    entry.marker = std::abs (settings.gainDb) > 1e-6 ? quarel::bandCurvePoints (settings) : quarel::BandMarker {};
    entry.valid = true;
    return entry.marker;
}

void ResponseCurves::prepareModel (double rate)
{
    // The design context is built once and re-prepared only when the rate differs.
    if (curveModel != nullptr && curveModelRate == rate)
        return;
    if (curveModel == nullptr)
        curveModel = std::make_unique<quarel::EqDesign>();
    curveModel->prepare (rate);
    curveModelRate = rate;
    for (auto& entry : channelCurves)
        entry.valid = false;
}

const quarel::ChannelDesign& ResponseCurves::channelDesign (int channel, const quarel::BandSettings (&bands)[4], double rate)
{
    auto& entry = channelCurves[juce::jlimit (0, 1, channel)];
    // Designs made at another rate are stale even when all four bands match.
    bool current = entry.valid && entry.rate == rate;
    for (int b = 0; b < 4 && current; ++b)
        current = sameShape (entry.bands[b], bands[b]);
    if (current)
        return entry.design;

    quarel::designChannel (*curveModel, bands, entry.design, false);
    std::copy (std::begin (bands), std::end (bands), std::begin (entry.bands));
    entry.rate = rate;
    entry.valid = true;
    return entry.design;
}

double ResponseCurves::responseDb (int channel, const quarel::BandSettings (&bands)[4], int hpf, int lpf, double rate, double hz)
{
    prepareModel (rate);
    auto h = channelDesign (channel, bands, rate).response (hz, rate);

    // Choice 0 means the filter is off; out-of-range choices are clamped to 0-7.
    if (const int h0 = juce::jlimit (0, 7, hpf); h0 > 0)
        h *= quarel::designHighPass (quarel::kHpfCorners[h0], rate).response (hz, rate);
    if (const int l0 = juce::jlimit (0, 7, lpf); l0 > 0)
        h *= quarel::designLowPass (quarel::kLpfCorners[l0], rate).response (hz, rate);
    // The 1e-12 floor keeps a zero magnitude at about -240 dB instead of negative infinity.
    return 20.0 * std::log10 (std::abs (h) + 1e-12);
}
