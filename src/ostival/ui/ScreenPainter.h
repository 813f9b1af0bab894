#pragma once

#include "QuarelPanel.h"

namespace ostival::ui
{
/**
    The faceplate's screen: response curves, the live spectrum, band markers, channel mode, the EQ MATCH
    status or the selected band, phase and latency, the level meters, and the four readouts along its edges.
    Holds nothing between paints: made for one paint, it reads its geometry from the layout, the panel's
    state and the processor. Message thread.
*/
class ScreenPainter
{
public:
    /** The screen's place in the panel's base units, from the layout's "screen" object. */
    struct Geometry
    {
        juce::Rectangle<float> rect;
        float p0 = 0, p1 = 0;     // the plot's left and right x
        double f0 = 20, f1 = 20000;
        float mid = 0, dbPx = 0, db = 1;
        float meterX = 0, meterTop = 0, meterBottom = 0;
    };

    static Geometry readGeometry();
    static juce::Colour channelColour (int channel);

    explicit ScreenPainter (QuarelPanel& panel);

    void drawScreen (juce::Graphics& g);
    void drawReadouts (juce::Graphics& g);

    /** clamp(0.25 + 0.75 * powerLevel, 0, 1): every screen colour but the unlit meter segments scales with it. */
    float brightness() const;
    /** 1 when a two-channel mode shows channel B, else 0. */
    int channelInView() const;

    float responseY (double hz, int channel) const;
    juce::Path responsePath (int channel) const;
    /** A marker's place: on the curve at the band's real frequency when it is active, else on 0 dB at its knob. */
    juce::Point<float> markerPosition (int band) const;

    juce::String bandMarkerLabel (int band) const;

    /** The EQ MATCH status: a file's name (the one part that may be shortened) and what stands before and after it. */
    struct MatchStatus
    {
        juce::String before, name, after;
        juce::String text() const { return before + name + after; }
    };
    MatchStatus matchStatus() const;
    juce::String matchStatusText() const { return matchStatus().text(); }
    /** The centre line as drawn: "MATCH  " and the status, a name too long for the line shortened in its
        middle to an ellipsis, so that the status words always show whole; empty without a status. */
    juce::String matchStatusLine() const;
    static constexpr float statusSize = 8.5f, statusTracking = 0.18f;
    static constexpr int statusFace = 2;
    /** The font the status line is drawn in. */
    static juce::Font statusFont();

    juce::String bandReadoutText (int band) const;
    juce::String phaseAndLatencyText() const;
    /** The readouts' text: light enough to read at a glance on the glass (about 8:1). */
    static const juce::Colour readoutInk;
    /** The colour of the screen's bare glass at a height y. */
    juce::Colour glassAt (float y) const;
    /** What a readout along the screen's edge says. */
    static juce::String readoutText (const QuarelPanel::Control& control);

    /** The latency in milliseconds as the screen writes it: one decimal below 10, whole from 10. */
    static juce::String latencyText (int latencySamples, double sampleRate);

    const Geometry& geometry() const noexcept { return geo; }

private:
    struct Band
    {
        bool active = false;
        bool shelf = false;
        double realHz = 0, trueGainDb = 0, knobHz = 0;
    };

    Band band (int channel, int index) const;
    int modeIndex() const;
    float rawValue (const juce::String& id) const;

    void drawSpectrum (juce::Graphics& g, float b);
    void drawCurves (juce::Graphics& g, float b, int ch);
    void drawMarkers (juce::Graphics& g, float b, int ch);
    void drawHeader (juce::Graphics& g, float b, int ch);
    void drawMeters (juce::Graphics& g, float b);

    QuarelPanel& panel;
    QuarelProcessor& processor;
    const Geometry geo;
};
}
