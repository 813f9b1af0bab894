/*
 * Draws the panel's display from live processor and panel state on each paint: the spectrum, the
 * response curves, the band markers, the header texts and the level meters, with the readout boxes
 * drawn in a separate pass. The geometry is read from the skin layout at construction. It maps
 * frequency logarithmically onto x and dB linearly onto y about a mid line. Raw parameter values
 * are read by ID through the processor, and a missing ID reads as 0. matchStatus sets the order of
 * priority of the status texts, and matchStatusLine shortens a file name until the line fits.
 */
#include "ScreenPainter.h"

#include "PanelControl.h"
#include "PanelDrawing.h"
#include "PanelMeters.h"
#include "SpectrumAnalyser.h"
#include "editor/SkinLayout.h"
#include "processor/QuarelProcessor.h"
#include "vesk/text/Capitals.h"
#include "vesk/ui/Fonts.h"

#include <cmath>

namespace ostival::ui
{
namespace
{
const juce::Colour textGrey { 0xff6a8290 };
const juce::Colour matchYellow { 0xffffc758 };
// Indexed by band 0 to 3. bandReadoutText clamps the index into this range.
const char* const bandNames[] = { "LOW", "WARMTH", "PRESENCE", "AIR" };

/** Between the parts of a status line. */
juce::String separator() { return juce::CharPointer_UTF8 ("  \xc2\xb7  "); }

/** One line, whatever a file name holds: line breaks and other control characters become spaces. */
juce::String singleLine (const juce::String& text)
{
    // Characters below 0x20, and 0x7f, are replaced one for one, so the length and the position of
    // every other character are kept.
    juce::String line;
    for (auto c : text)
        line += c < 0x20 || c == 0x7f ? (juce::juce_wchar) ' ' : c;
    return line;
}

/** A file's name as the status shows it, in font. */
juce::String shownName (const juce::String& name, const juce::Font& font)
{
    // An empty name shows as FILE. Any other name is made single-line and set in capitals for the
    // given font.
    return name.isEmpty() ? juce::String ("FILE") : vesk::capitalsIn (font, singleLine (name));
}

/** name with all but kept of its characters replaced by an ellipsis, its start and end kept. */
juce::String middleShortened (const juce::String& name, int kept)
{
    // The start keeps the larger half. For a ten-letter name and kept 5, letters 0 to 2 and 8 to 9
    // remain around the ellipsis. With kept 0 only the ellipsis is left. Whitespace next to the
    // cut is trimmed.
    const auto length = name.length();
    return name.substring (0, (kept + 1) / 2).trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026)
           + name.substring (length - kept / 2).trimStart();
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
}

ScreenPainter::Geometry ScreenPainter::readGeometry()
{
    // Plot x range, frequency range, mid line and dB scale all come from the skin layout's screen
    // entry. Meter placement is taken only when meters is an array of at least three entries;
    // otherwise Geometry's own values stay.
    const auto screen = skinLayout()["screen"];
    Geometry geo;
    geo.rect = jsonRect (screen["rect"]);
    const auto plot = jsonPoint (screen["plot"]);
    geo.p0 = plot.x;
    geo.p1 = plot.y;
    const auto range = jsonPoint (screen["f"]);
    geo.f0 = range.x;
    geo.f1 = range.y;
    geo.mid = (float) screen["mid"];
    geo.dbPx = (float) screen["dbPx"];
    geo.db = (float) screen["db"];
    const auto meters = screen["meters"];
    if (meters.isArray() && meters.size() >= 3)
    {
        geo.meterX = (float) meters[0];
        geo.meterTop = (float) meters[1];
        geo.meterBottom = (float) meters[2];
    }
    return geo;
}

juce::Colour ScreenPainter::channelColour (int channel)
{
    return juce::Colour (channel == 1 ? 0xff5cc8e0 : 0xffffb04a);
}

const juce::Colour ScreenPainter::readoutInk { 0xffa8b8c2 };

juce::Colour ScreenPainter::glassAt (float y) const
{
    const auto& r = geo.rect;
    // t runs from 0 at the screen's top to 1 at its bottom, clamped. A rect of zero height gives
    // the top colour.
    const auto t = r.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, (y - r.getY()) / r.getHeight()) : 0.0f;
    return faceplateColour::glassTop.interpolatedWith (faceplateColour::glassBottom, t);
}

ScreenPainter::ScreenPainter (QuarelPanel& p) : panel (p), processor (p.getProcessor()), geo (readGeometry()) {}

float ScreenPainter::rawValue (const juce::String& id) const
{
    const auto* raw = processor.rawValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

int ScreenPainter::modeIndex() const { return juce::roundToInt (rawValue ("mode")); }

// A power level of 0 still leaves the screen at a quarter of full brightness, and 1 gives full
// brightness.
float ScreenPainter::brightness() const { return juce::jlimit (0.0f, 1.0f, 0.25f + 0.75f * panel.getPowerLevel()); }

// In mode 0 channel 0 is shown whatever the view switch says.
int ScreenPainter::channelInView() const { return modeIndex() != 0 && panel.isChannelViewB() ? 1 : 0; }

float ScreenPainter::responseY (double hz, int channel) const
{
    // Converts dB to pixels. With mid 100, dbPx 60 and db 12, +6 dB lands at 100 − 6 × 60 / 12 =
    // 70. The result is clamped to 2 pixels inside the screen, so extreme gains stay visible.
    const auto y = geo.mid - processor.responseDb (channel, hz) * geo.dbPx / geo.db;
    return juce::jlimit (geo.rect.getY() + 2.0f, geo.rect.getBottom() - 2.0f, y);
}

juce::Path ScreenPainter::responsePath (int channel) const
{
    // 241 points spaced evenly in x and logarithmically in frequency as f0 · (f1/f0)^t. From 20 Hz
    // to 20 kHz the middle point is about 632 Hz.
    constexpr int segments = 240;
    juce::Path path;
    path.preallocateSpace (3 * (segments + 1));
    for (int k = 0; k <= segments; ++k)
    {
        const auto t = k / (double) segments;
        const auto x = geo.p0 + (float) t * (geo.p1 - geo.p0);
        const auto y = responseY (geo.f0 * std::pow (geo.f1 / geo.f0, t), channel);
        if (k == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

ScreenPainter::Band ScreenPainter::band (int channel, int index) const
{
    const auto s = processor.bandSettings (channel, index);
    Band b;
    // A band is active only when its gain is off zero. Only then are the curve's real frequency
    // and level asked for and filled in.
    b.active = std::abs (s.gainDb) > 1.0e-6;
    // A type of zero or more decides shelf directly, with positive meaning shelf. A negative type
    // falls back to the shelf flag.
    b.shelf = s.type >= 0 ? s.type > 0 : s.shelf;
    b.knobHz = s.freqHz;
    if (b.active)
    {
        const auto c = processor.bandCurve (channel, index);
        b.realHz = b.shelf ? c.shelfHz : c.peakHz;
        b.trueGainDb = c.levelDb;
    }
    return b;
}

juce::Point<float> ScreenPainter::markerPosition (int index) const
{
    const auto ch = channelInView();
    const auto b = band (ch, index);
    // An active band's marker sits on the drawn curve at its real frequency. An inactive band's
    // marker sits on the mid line at the knob frequency. The frequency is clamped to 20 Hz–20 kHz
    // first.
    const auto hz = juce::jlimit (20.0, 20000.0, b.active ? b.realHz : b.knobHz);
    return { frequencyX (hz), b.active ? responseY (hz, ch) : geo.mid };
}

juce::String ScreenPainter::bandMarkerLabel (int index) const
{
    // Picks the channel from the view switch alone. An inactive band gets an empty label, which
    // drawMarkers does not draw.
    const auto b = band (panel.isChannelViewB() ? 1 : 0, index);
    if (! b.active)
        return {};
    return dbText (b.trueGainDb) + juce::String (juce::CharPointer_UTF8 (" dB \xc2\xb7 ")) + hzText (b.realHz);
}

ScreenPainter::MatchStatus ScreenPainter::matchStatus() const
{
    auto& analyser = processor.getMatchAnalyser();
    // Floored at 1 so the seconds below never divide by zero before a rate is known.
    const auto rate = std::max (processor.getSampleRate(), 1.0);

    // Learning takes priority over matching, and matching over the reference and learned texts.
    if (const auto mode = analyser.getMode(); mode != quarel::MatchAnalyser::none)
    {
        // Frames learned × hopSize samples ÷ sample rate gives the seconds learned, shown to one
        // decimal.
        const auto seconds = analyser.displaySpectrum (mode) * (double) quarel::MatchAnalyser::hopSize / rate;
        return { juce::String (mode == quarel::MatchAnalyser::reference ? "LEARNING REFERENCE" : "LEARNING SOURCE")
                 + separator() + juce::String (seconds, 1) + " s", {}, {} };
    }
    if (processor.isMatchBusy())
        return { "MATCHING", {}, {} };

    MatchStatus status;
    juce::StringArray rest;
    const auto& match = processor.getMatchControl();
    const auto reading = match.isReadingReferenceFile();
    // A file being read takes the name slot ahead of a loaded reference. REF LEARNED is listed
    // only when neither of them names the reference.
    if (reading)
    {
        status.before = "READING ";
        status.name = shownName (match.getReadingName(), statusFont());
    }
    else if (match.hasLoadedReference())
    {
        status.before = "REF ";
        status.name = shownName (match.getReferenceName(), statusFont());
    }
    else if (analyser.displaySpectrum (quarel::MatchAnalyser::reference) > 0)
        rest.add ("REF LEARNED");
    if (analyser.displaySpectrum (quarel::MatchAnalyser::source) > 0)
        rest.add ("SRC LEARNED");
    // While a file is read, the reference is about to change.
    if ((status.name.isNotEmpty() || ! rest.isEmpty()) && ! reading && processor.canMatch())
        rest.add ("READY");

    // The listed parts are joined by the separator. When a name precedes them, one more separator
    // goes between the name and the list.
    status.after = rest.joinIntoString (separator());
    if (status.name.isNotEmpty() && status.after.isNotEmpty())
        status.after = separator() + status.after;
    return status;
}

juce::Font ScreenPainter::statusFont()
{
    return panelFont (statusSize, statusTracking, statusFace);
}

juce::String ScreenPainter::matchStatusLine() const
{
    const auto status = matchStatus();
    // An empty status gives no line, and drawHeader then shows the band readout instead.
    if (status.text().isEmpty())
        return {};
    const auto line = [&status] (const juce::String& name) { return "MATCH  " + status.before + name + status.after; };
    const auto fits = [] (const juce::String& text) { return fitsAnchoredBox (text, statusSize, statusTracking, statusFace); };
    if (status.name.isEmpty() || fits (line (status.name)))
        return line (status.name);

    // The most letters of the name that fit, found by halving: a name may be hundreds of letters long.
    int kept = 0, tooMany = status.name.length();
    while (tooMany - kept > 1)
    {
        const int mid = (kept + tooMany) / 2;
        if (fits (line (middleShortened (status.name, mid))))
            kept = mid;
        else
            tooMany = mid;
    }
    return line (middleShortened (status.name, kept));
}

juce::String ScreenPainter::bandReadoutText (int index) const
{
    const auto ch = channelInView();
    const auto b = band (ch, index);
    // For example, band 2 on channel B reads its raw values as b2On and b2Gain.
    const auto prefix = juce::String (ch == 1 ? "b" : "a") + juce::String (index + 1);
    auto text = juce::String (bandNames[juce::jlimit (0, 3, index)]) + "   " + (b.shelf ? "SHELF" : "BELL") + "   ";
    // An inactive band shows FLAT when its on switch is set and OUT when it is off.
    if (! b.active)
        return text + (rawValue (prefix + "On") >= 0.5f ? "FLAT" : "OUT");
    // The dialled gain from the raw parameter is shown beside the true gain and the real frequency
    // of the computed curve.
    return text + "DIAL " + dbText (rawValue (prefix + "Gain")) + juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\xba  TRUE "))
           + dbText (b.trueGainDb) + " dB   REAL " + hzText (b.realHz);
}

juce::String ScreenPainter::latencyText (int latencySamples, double sampleRate)
{
    // 256 samples at 48000 Hz is 5.33 ms and shows as 5.3 ms. 1024 samples is 21.33 ms and shows
    // as 21 ms. With no sample rate the text is 0.0 ms.
    const auto ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    return (ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

juce::String ScreenPainter::phaseAndLatencyText() const
{
    // A phase raw value of 1 reads LINEAR, and any other value reads NATURAL.
    return juce::String (juce::roundToInt (rawValue ("phase")) == 1 ? "LINEAR" : "NATURAL")
           + separator() + latencyText (processor.getLatencySamples(), processor.getSampleRate());
}

void ScreenPainter::drawScreen (juce::Graphics& g)
{
    const auto& r = geo.rect;
    // A repaint of a control elsewhere: nothing here would reach the clip.
    if (! g.clipRegionIntersects (r.getSmallestIntegerContainer()))
        return;
    // The saved state undoes the clip once drawing is done. The clip is inset 1 pixel on each
    // side, so nothing draws over the screen's edge.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::roundToInt (r.getX() + 1.0f), juce::roundToInt (r.getY() + 1.0f),
                        juce::roundToInt (std::max (r.getWidth() - 2.0f, 0.0f)), juce::roundToInt (std::max (r.getHeight() - 2.0f, 0.0f)));

    const auto b = brightness();
    const auto ch = channelInView();
    // The call order sets the layering: the spectrum at the back, then the curves and markers,
    // with the header text and meters on top.
    drawSpectrum (g, b);
    drawCurves (g, b, ch);
    drawMarkers (g, b, ch);
    drawHeader (g, b, ch);
    drawMeters (g, b);
}

void ScreenPainter::drawSpectrum (juce::Graphics& g, float b)
{
    const auto& r = geo.rect;
    // The spectrum keeps 26 pixels clear at the top for the header and 4 at the bottom. An empty
    // path means there is nothing to draw.
    auto line = panel.getSpectrum().path (geo.p0, geo.p1, r.getY() + 26.0f, r.getBottom() - 4.0f, geo.f0, geo.f1, processor.getSampleRate());
    if (line.isEmpty())
        return;

    // The fill closes the line down to the screen's bottom edge, while the stroke uses the open
    // line only.
    auto area = line;
    area.lineTo (geo.p1, r.getBottom());
    area.lineTo (geo.p0, r.getBottom());
    area.closeSubPath();
    g.setColour (juce::Colour (0xff1a232a).withAlpha (0.95f * b));
    g.fillPath (area);
    g.setColour (juce::Colour (0xff3a4e5a).withAlpha (b));
    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ScreenPainter::drawCurves (juce::Graphics& g, float b, int ch)
{
    const auto colour = channelColour (ch);
    // The cache hands back the channel's path, and the lambda builds it with responsePath when the
    // cache calls it.
    const auto& curve = panel.getCurveCache().curve (ch, [this, ch] { return responsePath (ch); });

    // The faint fill runs between the curve and the mid line, so both boosts and cuts show as
    // area.
    auto under = curve;
    under.lineTo (geo.p1, geo.mid);
    under.lineTo (geo.p0, geo.mid);
    under.closeSubPath();
    g.setColour (colour.withAlpha (0.07f * b));
    g.fillPath (under);

    // In the split modes the other channel's curve is drawn faintly behind, without a fill.
    if (modeIndex() != 0)
    {
        const auto other = 1 - ch;
        g.setColour (channelColour (other).withMultipliedAlpha (0.38f * b));
        g.strokePath (panel.getCurveCache().curve (other, [this, other] { return responsePath (other); }), roundStroke (1.2f));
    }

    // Three wide, faint strokes stacked under the 1.8-wide core make the glow.
    const std::pair<float, float> glow[] = { { 9.0f, 0.05f }, { 5.5f, 0.1f }, { 3.2f, 0.2f } };
    for (const auto& [width, alpha] : glow)
    {
        g.setColour (colour.withAlpha (alpha * b));
        g.strokePath (curve, roundStroke (width));
    }
    g.setColour (colour.brighter (0.25f).withAlpha (b));
    g.strokePath (curve, roundStroke (1.8f));
}

void ScreenPainter::drawMarkers (juce::Graphics& g, float b, int ch)
{
    const auto colour = channelColour (ch);
    const auto& r = geo.rect;
    for (int i = 0; i < 4; ++i)
    {
        // Uses the same activity test as band(). Inactive markers draw at 35 % alpha.
        const auto active = std::abs (processor.bandSettings (ch, i).gainDb) > 1.0e-6;
        const auto at = markerPosition (i);
        const auto m = active ? 1.0f : 0.35f;

        g.setColour (juce::Colour (0xff0a0c0f));
        g.fillEllipse (at.x - 6.5f, at.y - 6.5f, 13.0f, 13.0f);
        g.setColour (colour.withAlpha (m * b));
        // The selected band's ring is drawn thicker.
        g.drawEllipse (at.x - 6.5f, at.y - 6.5f, 13.0f, 13.0f, panel.getSelectedBand() == i ? 2.0f : 1.4f);
        drawAnchoredText (g, juce::String (i + 1), at.x, at.y + 0.3f, 8.0f, colour.withAlpha (m * b), 0.0f, juce::Justification::centred, 2);

        if (active)
            drawAnchoredText (g, bandMarkerLabel (i), juce::jlimit (geo.p0 + 48.0f, geo.p1 - 48.0f, at.x),
                              at.y > r.getY() + 40.0f ? at.y - 15.0f : at.y + 15.0f, 8.0f, colour.withAlpha (0.85f * b), 0.06f,
                              juce::Justification::centred, 2);
    }
}

void ScreenPainter::drawHeader (juce::Graphics& g, float b, int ch)
{
    const auto& r = geo.rect;
    const auto top = r.getY() + 11.0f;

    const auto mode = modeIndex();
    // Mode 0 shows LINK. Mode 1 shows LEFT and RIGHT, and any other mode shows MID and SIDE, with
    // the channel not in view dimmed to 45 %.
    if (mode == 0)
        drawAnchoredText (g, "LINK", geo.p0 + 4.0f, top, 8.5f, channelColour (0).withAlpha (b), 0.3f, juce::Justification::left, 2);
    else
    {
        const auto dim = [&] (int channel) { return channelColour (channel).withAlpha ((channel == ch ? 1.0f : 0.45f) * b); };
        drawAnchoredText (g, mode == 1 ? "LEFT" : "MID", geo.p0 + 4.0f, top, 8.5f, dim (0), 0.3f, juce::Justification::left, 2);
        drawAnchoredText (g, mode == 1 ? "RIGHT" : "SIDE", geo.p0 + 44.0f, top, 8.5f, dim (1), 0.3f, juce::Justification::left, 2);
    }

    const auto centre = (geo.p0 + geo.p1) / 2.0f;
    // A match status takes the centre of the header ahead of the selected band's readout.
    if (const auto status = matchStatusLine(); status.isNotEmpty())
        drawAnchoredText (g, status, centre, top, statusSize, matchYellow.withAlpha (b), statusTracking,
                          juce::Justification::centred, statusFace);
    else if (const auto selected = panel.getSelectedBand(); selected >= 0)
        drawAnchoredText (g, bandReadoutText (selected), centre, top, 8.5f, channelColour (ch).withAlpha (0.9f * b), 0.1f,
                          juce::Justification::centred, 2);

    drawAnchoredText (g, phaseAndLatencyText(), geo.p0 + 4.0f, r.getBottom() - 10.0f, 8.0f, textGrey.withAlpha (b), 0.2f,
                      juce::Justification::left, 2);
}

void ScreenPainter::drawMeters (juce::Graphics& g, float b)
{
    const auto& meters = panel.getMeters();
    // Each meter has 40 segments, and segment k is lit when the level reaches k / 40. The added
    // 0.0001 lets a level of exactly k / 40 light segment k despite rounding.
    const auto step = (geo.meterBottom - geo.meterTop) / 40.0f;
    const auto lit = juce::Colour (0xfff6d08e).withAlpha (b);
    const juce::Colour unlit (0xff1b2228);
    for (int m = 0; m < 4; ++m)
    {
        // Meters 0 and 1 stand 9 apart at meterX, and meters 2 and 3 sit 30 further right. The IN
        // and OUT labels, at +7 and +37, centre over each pair.
        const auto x = geo.meterX + 30.0f * (float) (m / 2) + 9.0f * (float) (m % 2);
        for (int k = 1; k <= 40; ++k)
        {
            g.setColour (meters.level (m) + 0.0001f >= k / 40.0f ? lit : unlit);
            // Insetting each segment 0.6 at both ends leaves a 1.2-pixel gap between segments.
            g.fillRect (x, geo.meterBottom - k * step + 0.6f, 5.0f, step - 1.2f);
        }
    }

    const auto y = geo.rect.getY() + 11.0f;
    drawAnchoredText (g, "IN", geo.meterX + 7.0f, y, 7.5f, textGrey.withAlpha (b), 0.2f, juce::Justification::centred, 2);
    drawAnchoredText (g, "OUT", geo.meterX + 37.0f, y, 7.5f, textGrey.withAlpha (b), 0.2f, juce::Justification::centred, 2);
}

juce::String ScreenPainter::readoutText (const QuarelPanel::Control& control)
{
    const auto value = control.parameter != nullptr ? control.parameter->getCurrentValueAsText() : juce::String();
    // A toggle always reads TRUE GAIN. Other controls are named by part, and any part not listed
    // falls through to GAIN STEP.
    if (control.kind == QuarelPanel::Control::toggle)
        return "TRUE GAIN";
    if (control.partName == "mix")
        return "MIX " + value;
    if (control.partName == "matchamt")
        return "AMOUNT " + value;
    return "GAIN STEP " + vesk::text::capitals (value);
}

void ScreenPainter::drawReadouts (juce::Graphics& g)
{
    // Uses the same clip test as drawScreen, since this pass runs on its own and outside
    // drawScreen's clip.
    if (! g.clipRegionIntersects (geo.rect.getSmallestIntegerContainer()))
        return;
    const auto b = brightness();
    for (const auto& control : panel.getControls())
    {
        // Only controls whose skin part is of kind screen get a readout box.
        const auto part = skinPart (control->partName);
        if (part["kind"].toString() != "screen")
            continue;

        const auto box = jsonRect (part["box"]);
        const auto lit = control->kind == QuarelPanel::Control::toggle && control->parameter != nullptr
                         && control->parameter->getValue() >= 0.5f;
        const auto hot = control->hovered || control->moved;
        const auto hotFactor = hot ? 1.8f : 1.0f;

        // The box is a plate of its own: glass under the tint hides the grid lines and the spectrum that
        // would otherwise run through its text.
        g.setColour (glassAt (box.getCentreY()));
        g.fillRect (box);
        // The tint alpha is 51 when lit and 20 otherwise, times 1.8 under hover or drag, so 51
        // becomes 92. It is capped at 255.
        const auto backgroundAlpha = (juce::uint8) std::min (255, juce::roundToInt ((lit ? 51.0f : 20.0f) * hotFactor));
        g.setColour ((lit ? matchYellow : juce::Colours::white).withAlpha (backgroundAlpha));
        g.fillRoundedRectangle (box, 2.0f);

        // Lit text takes the match colour, and a hovered or dragged readout brightens its ink.
        const auto text = lit ? matchYellow : (hot ? readoutInk.brighter (0.4f) : readoutInk);
        drawAnchoredText (g, readoutText (*control), box.getCentreX(), box.getCentreY(), 7.5f, text.withAlpha (b), 0.18f,
                          juce::Justification::centred, 2);
    }
}
}
