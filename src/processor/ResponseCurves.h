#pragma once

#include "dsp/design/BandResponse.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/EqDesign.h"

#include <memory>

/**
    The display's own model of what the EQ does: a band marker per band and the response of a
    channel in dB, filters included. It designs at the display's rate with its own context, apart
    from the engine, and caches every expensive step, since a repaint asks for hundreds of
    frequencies. Message thread only.
*/
class ResponseCurves
{
public:
    /** The marker of band (0-3) of a cache channel (0 or 1) for its effective settings. */
    quarel::BandMarker bandCurve (int channel, const quarel::BandSettings& settings);

    /** The response in dB at hz of a channel (0 or 1) with these bands and filter choices, designed at rate. */
    double responseDb (int channel, const quarel::BandSettings (&bands)[4], int hpf, int lpf, double rate, double hz);

private:
    struct ChannelCurveCache
    {
        bool valid = false;
        double rate = 0.0;
        quarel::BandSettings bands[4];
        quarel::ChannelDesign design;
    };

    struct BandMarkerCache
    {
        bool valid = false;
        quarel::BandSettings settings;
        quarel::BandMarker marker;
    };

    void prepareModel (double rate);
    const quarel::ChannelDesign& channelDesign (int channel, const quarel::BandSettings (&bands)[4], double rate);

    std::unique_ptr<quarel::EqDesign> curveModel;
    double curveModelRate = 0.0;
    ChannelCurveCache channelCurves[2];
    BandMarkerCache bandMarkers[2][4];
};
