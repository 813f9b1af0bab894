/*
 * Builds the faceplate image in two passes. First, shade gives each pixel its base colour: gold
 * with hashed grain and darkened rims inside the layout's door rectangles, and elsewhere the dark
 * plate with a lit ridge on the side cheeks. Then paintFaceplate draws the vector layer (bezel,
 * grid, legends, wells, scales, screws) through a scale transform, in panel units. Positions come
 * from the skin layout's parts, sections, doors, screen and brand entries. Later drawing covers
 * earlier drawing, and renderFaceplate adds the knob drop shadows after everything else.
 */
#include "Faceplate.h"

#include "ControlDrawing.h"
#include "PanelDrawing.h"
#include "dsp/BandTables.h"
#include "editor/SkinImages.h"
#include "editor/SkinLayout.h"

#include <cmath>
#include <vector>

namespace ostival::ui
{
namespace
{
const juce::Colour plateBase { 0xff1a1b1d };
const juce::Colour scaleInk { 0xff2a1c0c };
const juce::Colour gridColour { 0xff26323a };
const juce::Colour zeroDbColour { 0xff646c72 };
const juce::Colour screenLabel { 0xff6a8290 };
const juce::Colour lampHoleGold { 0xffb9853f };
const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);

// An empty or missing doors array gives no doors, so every pixel shades as plate or cheek.
std::vector<juce::Rectangle<float>> doorRects()
{
    std::vector<juce::Rectangle<float>> doors;
    if (const auto* list = skinLayout()["doors"].getArray())
        for (const auto& door : *list)
            doors.push_back (jsonRect (door));
    return doors;
}

// These helpers read a part's entry as the layout holds it; hasPart tells a void entry from a
// present one.
juce::Point<float> centreOf (const juce::String& part) { return jsonPoint (skinPart (part)["centre"]); }
float radiusOf (const juce::String& part) { return (float) (double) skinPart (part)["radius"]; }
juce::Rectangle<float> boxOf (const juce::String& part) { return jsonRect (skinPart (part)["box"]); }
bool hasPart (const juce::String& part) { return ! skinPart (part).isVoid(); }

// Samples at the pixel's centre in panel units: at scale 2, pixel (0, 0) maps to (0.25, 0.25). The
// first door containing the point decides the colour. Door edges are half-open, so two touching
// doors never both claim a pixel.
juce::Colour shade (int i, int j, float scale, const std::vector<juce::Rectangle<float>>& doors)
{
    const auto x = ((float) i + 0.5f) / scale;
    const auto y = ((float) j + 0.5f) / scale;

    for (const auto& door : doors)
    {
        if (! (x >= door.getX() && y >= door.getY() && x < door.getRight() && y < door.getBottom()))
            continue;
        // The ramp position rises towards the bottom and leans slightly with x. For x 550 and y
        // 315 it is (0.45 - 0.5) x 0.12 + 0.5 = 0.494, clamped to 0-1.
        const auto t = juce::jlimit (0.0f, 1.0f, (0.45f - x / 1100.0f) * 0.12f + (1.0f - y / 630.0f));
        const auto base = goldRamp (t);
        // d is the distance to the nearest door edge. The exp term darkens by 5% right at the edge
        // and by about 1% at 8 units in.
        const auto d = std::min ({ x - door.getX(), door.getRight() - x, y - door.getY(), door.getBottom() - y });
        // Two grains are mixed. A coarse one is keyed to panel units at 1.7 cells per unit, so its
        // pattern stays put whatever the scale. A faint one is keyed to the pixel. Together they
        // move brightness by at most 1.5% either way.
        const auto gain = 1.0f + 0.02f * faceplateNoise ((juce::uint32) (int) (1.7f * x), (juce::uint32) (int) (1.7f * y))
                        + 0.01f * faceplateNoise ((juce::uint32) i, (juce::uint32) j) - 0.05f * std::exp (-d / 5.0f);
        // Each channel is scaled by gain and clamped, so a near-white channel brightened past 1
        // saturates at 255 instead of wrapping.
        const auto channel = [gain] (juce::uint8 c)
        { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, (float) c / 255.0f * gain) * 255.0f); };
        return juce::Colour (channel (base.getRed()), channel (base.getGreen()), channel (base.getBlue()));
    }

    // The cheeks are the strips within 44 units of either side of the 1100-unit plate.
    if (x < 44.0f || x > 1056.0f)
    {
        // A soft light ridge 18 units in from each outer edge of the cheeks.
        const auto fromEdge = std::min (x, 1100.0f - x);
        // A bump peaking at k 0.1 at 18 units from the outer edge, 14 units wide. At the edge
        // itself k is about 0.019.
        const auto k = 0.1f * std::exp (-std::pow ((fromEdge - 18.0f) / 14.0f, 2.0f));
        // Lightens by shrinking each channel's distance to white by 1 + k, truncated. With k 0.1,
        // a red of 26 becomes 255 - 229 / 1.1, which is 46.
        const auto channel = [k] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) / (1.0f + k)); };
        return juce::Colour (channel (plateBase.getRed()), channel (plateBase.getGreen()), channel (plateBase.getBlue()));
    }
    return plateBase;
}

// Five slots down each cheek at x 22 and 1078. Each is a near-black fill with a faint light
// outline set half a unit lower.
void drawRackSlots (juce::Graphics& g)
{
    for (const auto x : { 22.0f, 1078.0f })
        for (const auto y : { 37.0f, 192.0f, 262.0f, 440.0f, 600.0f })
        {
            g.setColour (juce::Colour (0xff050505));
            g.fillRoundedRectangle (x - 11.0f, y - 5.5f, 22.0f, 11.0f, 5.5f);
            g.setColour (juce::Colour (0x22ffffff));
            g.drawRoundedRectangle (x - 11.0f, y - 5.0f, 22.0f, 11.0f, 5.5f, 0.8f);
        }
}

// Gives each door a dark 1.8-unit frame just outside it, light strips along its top and left
// inside edges, and darker strips along the bottom and right. The screws are drawn after the
// edges.
void drawDoorEdges (juce::Graphics& g)
{
    for (const auto& door : doorRects())
    {
        const auto x = door.getX(), y = door.getY(), w = door.getWidth(), h = door.getHeight();
        g.setColour (juce::Colour (0xff070605));
        g.drawRect (juce::Rectangle<float> (x - 1.8f, y - 1.8f, w + 3.6f, h + 3.6f), 1.8f);
        g.setColour (juce::Colour (0x55fff3d0));
        g.fillRect (x + 2.0f, y, w - 4.0f, 1.2f);
        g.setColour (juce::Colour (0x22fff3d0));
        g.fillRect (x, y + 2.0f, 1.0f, h - 4.0f);
        g.setColour (juce::Colour (0x66000000));
        g.fillRect (x + 2.0f, y + h - 1.4f, w - 4.0f, 1.4f);
        g.setColour (juce::Colour (0x40000000));
        g.fillRect (x + w - 1.0f, y + 2.0f, 1.0f, h - 4.0f);
    }
    for (const auto screw : doorScrewCentres())
        drawScrew (g, screw.x, screw.y);
}

// Thousands become whole kilohertz by integer division: 2000 reads 2k, and 1500 would read 1k.
juce::String gridFrequencyLabel (int hz)
{
    return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k";
}

// Draws back to front: widening shadow layers, the gradient bezel 9 units round the screen with a
// thin light rim, a black 2-unit gap, the glass gradient, a faint diagonal glare, then the
// frequency and level grid with its labels.
void drawScreenBezel (juce::Graphics& g)
{
    const auto screen = skinLayout()["screen"];
    const auto r = jsonRect (screen["rect"]);
    const auto X = r.getX(), Y = r.getY(), W = r.getWidth(), H = r.getHeight();
    const auto plot = jsonPoint (screen["plot"]);

    // Each layer is 2 units wider and taller than the last and fainter: alpha 0.1 at the first,
    // 0.028 at the fifth. All start at the same corner, so the shadow spreads right and down.
    for (int i = 0; i < 5; ++i)
    {
        g.setColour (juce::Colour::fromFloatRGBA (0.1f, 0.06f, 0.0f, 0.1f - 0.018f * (float) i));
        g.fillRoundedRectangle (X - 7.0f, Y - 6.0f, W + 18.0f + 2.0f * (float) i, H + 18.0f + 2.0f * (float) i, 5.0f);
    }
    g.setGradientFill ({ juce::Colour (0xff2a2a2c), X, Y - 9.0f, juce::Colour (0xff050506), X, Y + H + 9.0f, false });
    g.fillRoundedRectangle (X - 9.0f, Y - 9.0f, W + 18.0f, H + 18.0f, 4.0f);
    g.setColour (juce::Colour (0x30ffffff));
    g.drawRoundedRectangle (X - 8.5f, Y - 8.5f, W + 17.0f, H + 17.0f, 4.0f, 0.8f);

    g.setColour (juce::Colour (0xff020203));
    g.fillRect (X - 2.0f, Y - 2.0f, W + 4.0f, H + 4.0f);
    g.setGradientFill ({ faceplateColour::glassTop, X, Y, faceplateColour::glassBottom, X, Y + H, false });
    g.fillRect (X, Y, W, H);

    juce::Path glare;
    glare.addQuadrilateral (X + 0.18f * W, Y, X + 0.34f * W, Y, X + 0.26f * W, Y + H, X + 0.1f * W, Y + H);
    g.setColour (juce::Colour (0x07ffffff));
    g.fillPath (glare);

    for (const auto hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        const auto x = frequencyX (hz);
        g.setColour (gridColour);
        // Gridlines stop 6 units short of the screen's top and bottom; their labels sit 17 units
        // below the screen.
        g.fillRect (x - 0.35f, Y + 6.0f, 0.7f, H - 12.0f);
        drawEngravedText (g, gridFrequencyLabel (hz), x, Y + H + 17.0f, 9.0f, scaleInk, 0.04f, juce::Justification::centred, 2);
    }

    const auto mid = (float) (double) screen["mid"];
    const auto dbPx = (float) (double) screen["dbPx"];
    const auto db = (float) (double) screen["db"];
    for (const auto v : { -12, -6, 0, 6, 12 })
    {
        // y = mid - v x dbPx / db, so positive values draw above mid. With dbPx 100 and db 12, +6
        // sits 50 units above mid.
        const auto y = mid - (float) v * dbPx / db;
        const auto zero = v == 0;
        g.setColour (zero ? zeroDbColour : gridColour);
        // plot's x and y are used as the left and right ends of the rules, which overhang 6 units
        // each side. The 0 rule is thicker and lighter than the rest.
        g.fillRect (plot.x - 6.0f, y - (zero ? 0.45f : 0.3f), plot.y - plot.x + 12.0f, zero ? 0.9f : 0.6f);
        drawAnchoredText (g, (v > 0 ? "+" : "") + juce::String (v), X + 4.0f, y, 7.5f, screenLabel, 0.0f,
                          juce::Justification::left, 2);
    }

    g.setColour (gridColour);
    // A vertical rule 10 units right of the rules' right end, inset 8 units top and bottom.
    g.fillRect (plot.y + 10.0f, Y + 8.0f, 0.7f, H - 16.0f);
}

void drawBrand (juce::Graphics& g)
{
    const auto at = jsonPoint (skinLayout()["brand"]);
    // The second word's position is measured with the same size, tracking and font choice as the
    // first word is drawn with. The 9-unit gap therefore holds for any font.
    const auto quarelWidth = panelFont (32.0f, 0.1f, 3).getStringWidthFloat ("QUAREL");
    drawEngravedText (g, "QUAREL", at.x, at.y, 32.0f, faceplateColour::ink, 0.1f, juce::Justification::left, 3);
    drawEngravedText (g, "EQ", at.x + quarelWidth + 9.0f, at.y, 32.0f, faceplateColour::red, 0.06f, juce::Justification::left, 3);
    drawEngravedText (g, juce::String::fromUTF8 ("PARALLEL  \xc2\xb7  PASSIVE"), at.x + 52.0f, at.y + 28.0f, 11.0f,
                      faceplateColour::tickInk, 0.22f, juce::Justification::centred, 2);
    drawEngravedText (g, "FOUR BAND EQUALIZER", at.x + 52.0f, at.y + 43.0f, 11.0f, faceplateColour::tickInk, 0.22f,
                      juce::Justification::centred, 2);
}

void drawEqInLegend (juce::Graphics& g)
{
    const auto box = boxOf ("eqin");
    // The legend ends 11 units left of the lamp's box. The lamp hole under it is a soft shadow set
    // slightly right and down, a gold rim lit from the top left, and a dark well 14 units across.
    drawEngravedText (g, "EQ IN", box.getX() - 11.0f, box.getCentreY(), 9.5f, faceplateColour::ink, 0.2f,
                      juce::Justification::right, 2);

    const auto cx = box.getCentreX(), cy = box.getCentreY();
    g.setColour (juce::Colour (0x50000000));
    g.fillEllipse (cx - 7.6f, cy - 7.0f, 17.2f, 17.2f);
    g.setGradientFill ({ lampHoleGold.brighter (0.5f), cx - 6.0f, cy - 7.0f, lampHoleGold.darker (0.5f), cx + 6.0f, cy + 7.0f, false });
    g.fillEllipse (cx - 8.6f, cy - 8.6f, 17.2f, 17.2f);
    g.setColour (faceplateColour::well);
    g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
}

void drawSwitchLabels (juce::Graphics& g)
{
    for (const auto& [part, text] : { std::pair { "autogain", "AUTO" }, { "delta", "DELTA" }, { "match", "MATCH" } })
        drawLabelAbove (g, part, text, 9.5f);
    drawLabelLeftOf (g, "step0", "STEP", 15.0f, 10.5f);
    drawLabelLeftOf (g, "phase0", "PHASE", 15.0f, 10.5f);
    drawLabelLeftOf (g, "learn0", "LEARN", 15.0f, 10.5f);
}

void drawMakerLogo (juce::Graphics& g)
{
    if (const auto logo = makerLogo())
    {
        const auto brand = jsonPoint (skinLayout()["brand"]);
        logo->drawWithin (g, { brand.x, boxOf ("learn0").getBottom() + 30.0f, 96.0f, 23.0f },
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }
}

// Parts the layout lacks are skipped; if none is present the area stays empty.
juce::Rectangle<float> unionOfBoxes (const juce::StringArray& parts)
{
    juce::Rectangle<float> area;
    for (const auto& part : parts)
        if (hasPart (part))
            area = area.isEmpty() ? boxOf (part) : area.getUnion (boxOf (part));
    return area;
}

void drawWells (juce::Graphics& g)
{
    // Each key row, prefix0 to prefix4, gets one well round all of its present keys. A row with no
    // keys gets no well. The band keys' wells below use their boxes as the layout gives them.
    for (const auto* prefix : { "step", "phase", "learn", "iron", "chan", "listen" })
    {
        juce::StringArray parts;
        for (int i = 0; i <= 4; ++i)
            parts.add (prefix + juce::String (i));
        if (const auto area = unionOfBoxes (parts); ! area.isEmpty())
            drawWell (g, area, 3.0f);
    }
    for (int band = 0; band < 4; ++band)
    {
        const auto b = "b" + juce::String (band) + "_";
        drawWell (g, unionOfBoxes ({ b + "type0", b + "type1" }), 3.0f);
        drawWell (g, boxOf (b + "in"), 3.0f);
        drawWell (g, boxOf (b + "solo"), 3.0f);
    }
    for (const auto* part : { "autogain", "delta", "match" })
        drawWell (g, boxOf (part), 3.0f);
}

// With an index, takes that entry of an array section such as bands; without one, the section
// itself.
juce::Rectangle<float> sectionRect (const char* name, int index = -1)
{
    const auto value = skinLayout()["sections"][name];
    return jsonRect (index >= 0 ? value[index] : value);
}

void drawChannelLegends (juce::Graphics& g)
{
    // Left-aligned at the first band section's left edge, level with chan0's centre.
    drawEngravedText (g, "CHANNEL", sectionRect ("bands", 0).getX(), centreOf ("chan0").y, 9.5f, faceplateColour::ink, 0.2f,
                      juce::Justification::left, 2);
    const auto listen = boxOf ("listen0");
    drawEngravedText (g, "LISTEN", listen.getX() - 12.0f, listen.getCentreY(), 9.5f, faceplateColour::ink, 0.2f,
                      juce::Justification::right, 2);
}

/** A plain scale label in ink (or the given colour) on a knob's arc. */
void drawPlainLabel (juce::Graphics& g, juce::Point<float> c, float radius, float position, const juce::String& text, float size,
                     juce::Colour colour = faceplateColour::ink)
{
    drawScaleLabel (g, c, radius, position, text, size, colour);
}

namespace keyLegend
{
    constexpr float size = 8.0f, tracking = 0.2f;
}

/** A legend over a band's key: its text and where it is anchored (centred). */
struct KeyLegend
{
    juce::String text;
    juce::Point<float> at;
};

// The IN and SOLO legends, each centred 10 units above its key's box. Both the frame's clearance
// and the drawing call this, so they always agree on positions.
std::vector<KeyLegend> bandKeyLegends (int band)
{
    const auto b = "b" + juce::String (band) + "_";
    std::vector<KeyLegend> legends;
    for (const auto& [part, text] : { std::pair<juce::String, const char*> { b + "in", "IN" }, { b + "solo", "SOLO" } })
    {
        const auto box = boxOf (part);
        legends.push_back ({ text, { box.getCentreX(), box.getY() - 10.0f } });
    }
    return legends;
}

void drawBandColumn (juce::Graphics& g, int band)
{
    static const char* const names[] = { "LOW", "WARMTH", "PRESENCE", "AIR" };
    const auto b = "b" + juce::String (band) + "_";
    const auto& ink = faceplateColour::ink;
    // The IN and SOLO legends sit right under the title's rule: the title keeps clear of their letters.
    std::vector<juce::Rectangle<float>> legendInk;
    // Each ink box is measured at the same size and tracking the legend is drawn with below.
    for (const auto& legend : bandKeyLegends (band))
        legendInk.push_back (anchoredTextInk (legend.text, legend.at.x, legend.at.y, keyLegend::size, keyLegend::tracking,
                                              juce::Justification::centred, 2));
    drawSectionFrame (g, names[band], sectionRect ("bands", band), legendInk);
    for (const auto& legend : bandKeyLegends (band))
        drawEngravedText (g, legend.text, legend.at.x, legend.at.y, keyLegend::size, ink, keyLegend::tracking,
                          juce::Justification::centred, 2);

    {
        const auto c = centreOf (b + "gain");
        const auto r = radiusOf (b + "gain");
        drawScaleTicks (g, c, r + 3.5f, r + 7.0f, 9, 2, r + 9.5f, 0.8f);
        // Five labels at quarter steps round the arc. The red minus and plus sit just past the two
        // ends and give the signs of the outer labels.
        const char* const labels[] = { "20", "10", "0", "10", "20" };
        for (int i = 0; i < 5; ++i)
            drawPlainLabel (g, c, r + 15.0f, (float) i * 0.25f, labels[i], 8.0f);
        drawPlainLabel (g, c, r + 16.0f, -0.09f, minusSign, 10.0f, faceplateColour::red);
        drawPlainLabel (g, c, r + 16.0f, 1.09f, "+", 10.0f, faceplateColour::red);
        drawEngravedText (g, "GAIN", c.x, c.y + 50.0f, 12.5f, ink, 0.16f, juce::Justification::centred, 2);
    }
    {
        const auto c = centreOf (b + "bw");
        drawScaleTicks (g, c, 20.5f, 24.0f, 11, 5, 26.5f, 0.8f);
        for (const auto& [position, text] : { std::pair<float, const char*> { 0.0f, "0" }, { 0.5f, "5" }, { 1.0f, "10" } })
            drawPlainLabel (g, c, 32.0f, position, text, 8.5f);
        // Three units higher than the scale's own spacing: the FREQ scale's top labels sit right under it.
        drawEngravedText (g, "BANDWIDTH", c.x, c.y + 37.0f, 10.5f, ink, 0.16f, juce::Justification::centred, 2);
    }
    {
        const auto c = centreOf (b + "freq");
        const auto r = radiusOf (b + "freq");
        const auto& detents = quarel::kFreqDetents[band];
        for (const auto hz : detents)
        {
            // A detent's arc position is its log distance from the band's first detent over the
            // span to entry 10. The first sits at 0 and the last at 1. With ends of 20 and 80, a
            // detent at 40 lands at 0.5.
            const auto p = std::log (hz / detents[0]) / std::log (detents[10] / detents[0]);
            g.setColour (faceplateColour::tickInk);
            // Frequency ticks follow the detents instead of an even scale, on the same -135 to 135
            // degree sweep as the knob.
            g.drawLine ({ pointOnArc (c, r + 3.5f, p, -135.0f, 135.0f), pointOnArc (c, r + 7.0f, p, -135.0f, 135.0f) }, 0.8f);
            drawPlainLabel (g, c, r + 16.0f, p, knobFrequencyLabel (hz), 8.0f);
        }
        drawEngravedText (g, "FREQ  Hz", c.x, c.y + 46.0f, 9.5f, ink, 0.2f, juce::Justification::centred, 2);
    }
}

void drawOutputSection (juce::Graphics& g)
{
    drawSectionFrame (g, "FILTER", sectionRect ("filter"));
    drawSectionFrame (g, "OUTPUT", sectionRect ("output"));
    // Eight labels per filter knob, OFF first; drawKnobScale places them and adds the caption.
    drawKnobScale (g, "hpf", { "OFF", "12", "16", "22", "39", "68", "120", "220" }, "HPF");
    drawKnobScale (g, "lpf", { "OFF", "40K", "27K", "18K", "12K", "9K", "7K5", "6K" }, "LPF");

    const auto& ink = faceplateColour::ink;
    const auto drive = centreOf ("drive");
    drawScaleTicks (g, drive, 21.5f, 25.0f, 11, 5, 27.5f, 0.8f);
    for (const auto& [position, text] : { std::pair<float, const char*> { 0.0f, "0" }, { 0.5f, "5" }, { 1.0f, "10" } })
        drawPlainLabel (g, drive, 33.0f, position, text, 8.5f);
    drawEngravedText (g, "DRIVE", drive.x, drive.y + 44.0f, 12.5f, ink, 0.16f, juce::Justification::centred, 2);

    const auto level = centreOf ("level");
    // The level scale has 13 ticks, labelled only at its ends and centre.
    drawScaleTicks (g, level, 21.5f, 25.0f, 13, 6, 27.5f, 0.8f);
    drawPlainLabel (g, level, 34.0f, 0.0f, minusSign + "12", 8.5f);
    drawPlainLabel (g, level, 34.0f, 0.5f, "0", 8.5f);
    drawPlainLabel (g, level, 34.0f, 1.0f, "+12", 8.5f);
    drawEngravedText (g, "LEVEL", level.x, level.y + 44.0f, 12.5f, ink, 0.16f, juce::Justification::centred, 2);

    // Set against its keys, which sit further left since the OUTPUT frame clears the door's screw.
    drawLabelLeftOf (g, "iron0", "IRON", 10.0f, 8.5f);
}

void drawKnobShadows (juce::Graphics& g)
{
    // The vector knobs' shadows: they never move, and they cost the paint as much as the rest of a knob.
    if (auto* parts = skinLayout()["parts"].getDynamicObject())
        for (const auto& part : parts->getProperties())
            if (part.value["kind"].toString() == "knob")
                drawKnobDropShadow (g, jsonPoint (part.value["centre"]), (float) (double) part.value["radius"], 1.0f);
}
}

std::vector<juce::Point<float>> doorScrewCentres()
{
    std::vector<juce::Point<float>> screws;
    for (const auto& door : doorRects())
    {
        const auto x = door.getX(), y = door.getY(), w = door.getWidth(), h = door.getHeight();
        // Per door, in order: top left, bottom left, top right, bottom right.
        for (const auto screw : { juce::Point<float> (x + 26.0f, y + 21.0f), juce::Point<float> (x + 26.0f, y + h - 21.0f),
                                  juce::Point<float> (x + w - 26.0f, y + 21.0f), juce::Point<float> (x + w - 26.0f, y + h - 21.0f) })
            screws.push_back (screw);
    }
    return screws;
}

float faceplateNoise (juce::uint32 a, juce::uint32 b)
{
    // Mixes both inputs into one 32-bit hash with multiplies and xor-shifts. The low 16 bits,
    // scaled to 0-1 and shifted down by 0.5, give the result, and a given pair always gives the
    // same value, so the grain is identical on every render.
    juce::uint32 h = (b * 19349663u) ^ (a * 73856093u);
    h ^= h >> 13;
    h *= 1540483477u;
    return (float) ((h ^ (h >> 15)) & 0xffffu) / 65535.0f - 0.5f;
}

juce::Colour faceplatePixel (int i, int j, float scale)
{
    // Reads the door list on every call; renderFaceplate reads it once for the whole image.
    return shade (i, j, scale, doorRects());
}

juce::Image renderFaceplate (float scale)
{
    // At scale 1.5 the image is 1650 by 945 pixels.
    juce::Image image (juce::Image::RGB, juce::roundToInt (1100.0f * scale), juce::roundToInt (630.0f * scale), false,
                       juce::NativeImageType());
    {
        // The bitmap data lives in this scope, so its lock is released before a Graphics context
        // draws on the same image.
        const auto doors = doorRects();
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int j = 0; j < pixels.height; ++j)
            for (int i = 0; i < pixels.width; ++i)
                pixels.setPixelColour (i, j, shade (i, j, scale, doors));
    }
    juce::Graphics g (image);
    // From here on everything is drawn in panel units; the transform maps them to pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    paintFaceplate (g);
    drawKnobShadows (g);
    return image;
}

void paintFaceplate (juce::Graphics& g)
{
    // Later calls paint over earlier ones. The band columns and output section come last, so their
    // frames and scales sit over the wells and legends.
    drawRackSlots (g);
    drawDoorEdges (g);
    drawScreenBezel (g);
    drawBrand (g);
    drawEqInLegend (g);
    drawSwitchLabels (g);
    drawMakerLogo (g);
    drawWells (g);
    drawChannelLegends (g);
    for (int band = 0; band < 4; ++band)
        drawBandColumn (g, band);
    drawOutputSection (g);
}
}
