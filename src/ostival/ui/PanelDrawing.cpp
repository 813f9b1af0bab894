/*
 * Implements the faceplate's shared drawing and text helpers: anchored and engraved text, knob
 * arcs and scales, section frames, screws, wells and value-to-text formats. Anchored text is set
 * in a fixed 400-wide box, and anchoredTextInk repeats that layout with a GlyphArrangement, so
 * measured ink matches what drawAnchoredText paints. Section frames search for a title size and
 * letter spacing that clears the frame's ends and the legends beneath, then cut the top rule
 * around the title's ink. Part boxes, knob centres and the screen's plot and frequency range are
 * read from the skin through skinPart and skinLayout.
 */
#include "PanelDrawing.h"

#include "editor/SkinLayout.h"
#include "vesk/ui/Fonts.h"

#include <algorithm>
#include <cmath>

namespace ostival::ui
{
namespace
{
// Degrees run clockwise from straight up: 0 gives the point radius above centre, 90 the point
// radius to its right; y grows downward, hence the minus on cos.
juce::Point<float> onArc (juce::Point<float> centre, float radius, float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

// Maps 0-1 onto a 270-degree sweep from -135 to +135, so 0.5 points straight up and 0.25 gives
// -67.5.
float knobDegrees (float position) { return position * 270.0f - 135.0f; }

juce::Rectangle<float> partBox (const juce::String& partName) { return jsonRect (skinPart (partName)["box"]); }

/** The text box of an anchored text: 400 wide, 1.6 x size high, placed by the horizontal flags. */
juce::Rectangle<float> anchoredBox (float x, float y, float size, juce::Justification j)
{
    // The left flag puts x at the box's left edge and the right flag at its right edge; anything
    // else centres the box on x, so centred at x = 550 the box starts at 350.
    const auto left = j.testFlags (juce::Justification::left) ? x
                    : j.testFlags (juce::Justification::right) ? x - anchoredTextWidth
                                                               : x - anchoredTextWidth / 2.0f;
    // Centred on y: size 10 gives a box from y - 8 to y + 8.
    return { left, y - 0.8f * size, anchoredTextWidth, 1.6f * size };
}

juce::Justification anchoredJustification (juce::Justification j)
{
    // Keeps the caller's horizontal flags but always centres vertically, so y is the text's middle
    // whatever vertical flags came in.
    return juce::Justification (j.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);
}

namespace sectionTitle
{
    // The starting size and spacing, the floors the fitting loop stops at, and the face passed to
    // panelFont.
    constexpr float size = 11.0f, tracking = 0.42f;
    constexpr float tightestTracking = 0.16f, smallestSize = 8.0f;
    constexpr float shortestRule = 8.0f; // what is left of the top rule beside the title, at least
    constexpr int face = 2;
}

/** The anchor x that centres the title's ink, not its advance (which ends in a letter spacing), on the frame. */
float sectionTitleAnchorX (const juce::String& title, juce::Rectangle<float> area, SectionTitleSetting setting)
{
    // Sets the title centred on the frame's centre d, then moves the anchor by d minus the ink's
    // centre; ink centred 1.5 right of d moves the anchor 1.5 left. Empty ink leaves the anchor at
    // d.
    const auto d = area.getCentreX();
    const auto ink = anchoredTextInk (title, d, area.getY(), setting.size, setting.tracking, juce::Justification::centred,
                                      sectionTitle::face);
    return ink.isEmpty() ? d : d + (d - ink.getCentreX());
}

// The one measurement that titleFits, drawSectionFrame's gap and sectionTitleInk all use, so they
// agree on where the letters are.
juce::Rectangle<float> centredTitleInk (const juce::String& title, juce::Rectangle<float> area, SectionTitleSetting setting)
{
    return anchoredTextInk (title, sectionTitleAnchorX (title, area, setting), area.getY(), setting.size, setting.tracking,
                            juce::Justification::centred, sectionTitle::face);
}

// The ink grown by sectionTitleClearance on every side must leave at least shortestRule of top
// rule at each end and overlap no legend.
bool titleFits (juce::Rectangle<float> ink, juce::Rectangle<float> area, const std::vector<juce::Rectangle<float>>& legendsBeneath)
{
    const auto clear = ink.expanded (sectionTitleClearance);
    if (clear.getX() < area.getX() + sectionTitle::shortestRule || clear.getRight() > area.getRight() - sectionTitle::shortestRule)
        return false;
    return std::none_of (legendsBeneath.begin(), legendsBeneath.end(), [&] (auto legend) { return legend.intersects (clear); });
}
}

SectionTitleSetting sectionTitleSetting (const juce::String& title, juce::Rectangle<float> area,
                                         const std::vector<juce::Rectangle<float>>& legendsBeneath)
{
    // The plate's own size and spacing where the title has room; else closer letters, then smaller ones.
    SectionTitleSetting setting { sectionTitle::size, sectionTitle::tracking };
    // Each pass first closes the letters by 0.02 down to 0.16, and only then shrinks the size by
    // 0.25 down to 8; once both floors are reached the loop stops and returns that setting even if
    // it still does not fit.
    while (! titleFits (centredTitleInk (title, area, setting), area, legendsBeneath))
    {
        if (setting.tracking > sectionTitle::tightestTracking + 0.001f)
            setting.tracking = std::max (sectionTitle::tightestTracking, setting.tracking - 0.02f);
        else if (setting.size > sectionTitle::smallestSize + 0.001f)
            setting.size -= 0.25f;
        else
            break;
    }
    return setting;
}

juce::Font panelFont (float size, float tracking, int face)
{
    // The kit's font function takes the face first.
    return vesk::uiFont (face, size, tracking);
}

void drawAnchoredText (juce::Graphics& g, const juce::String& text, float x, float y, float size, juce::Colour colour,
                       float tracking, int justification, int face)
{
    const juce::Justification j (justification);
    g.setColour (colour);
    g.setFont (panelFont (size, tracking, face));
    // No ellipsis: text past the 400-wide box is cut, which is what fitsAnchoredBox checks for.
    g.drawText (text, anchoredBox (x, y, size, j), anchoredJustification (j), false);
}

// Compares the full advance, trailing letter spacing included, with the box width.
bool fitsAnchoredBox (const juce::String& text, float size, float tracking, int face)
{
    // Graphics::drawText keeps a letter whose advance ends within the box and a unit beyond it.
    return panelFont (size, tracking, face).getStringWidthFloat (text) <= anchoredTextWidth;
}

juce::Rectangle<float> anchoredTextInk (const juce::String& text, float x, float y, float size, float tracking,
                                        int justification, int face)
{
    // Laid out as Graphics::drawText lays out drawAnchoredText's box.
    const juce::Justification j (justification);
    const auto box = anchoredBox (x, y, size, j);
    juce::GlyphArrangement glyphs;
    // Curtailing to the box width drops the same overflowing glyphs that drawText drops.
    glyphs.addCurtailedLineOfText (panelFont (size, tracking, face), text, 0.0f, 0.0f, box.getWidth(), false);
    // Places the line inside the box with the same flags drawAnchoredText passes to drawText.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          anchoredJustification (j));
    juce::Path outlines;
    // Path bounds cover only the outlines, leaving out the trailing spacing and side bearings;
    // empty text gives an empty path and so empty bounds.
    glyphs.createPath (outlines);
    return outlines.getBounds();
}

void drawEngravedText (juce::Graphics& g, const juce::String& text, float x, float y, float size, juce::Colour colour,
                       float tracking, int justification, int face)
{
    // The light copy goes first so the coloured text covers all of it but a sliver at its lower
    // right.
    drawAnchoredText (g, text, x + 0.6f, y + 0.7f, size, faceplateColour::engraveLight.withAlpha ((juce::uint8) 0x59),
                      tracking, justification, face);
    drawAnchoredText (g, text, x, y, size, colour, tracking, justification, face);
}

juce::Point<float> pointOnArc (juce::Point<float> centre, float radius, float position, float startDegrees, float endDegrees)
{
    // Interpolates the angle linearly: position 0.5 between -135 and 135 gives 0, straight up;
    // positions outside 0-1 land beyond the ends.
    return onArc (centre, radius, startDegrees + (endDegrees - startDegrees) * position);
}

juce::Colour goldRamp (float t)
{
    struct Stop { float position; juce::uint32 argb; };
    static constexpr Stop stops[] = { { 0.0f, 0xff8c6438 }, { 0.1f, 0xffa4773a }, { 0.24f, 0xffbc8b37 },
                                      { 0.42f, 0xffca983b }, { 0.7f, 0xffd4a346 }, { 1.0f, 0xffe0b254 } };
    t = juce::jlimit (0.0f, 1.0f, t);
    // Finds the first stop at or past t and blends from the one before; t = 0.05 is halfway
    // between the first two stops, t = 0 gives the first stop's colour.
    for (size_t i = 1; i < std::size (stops); ++i)
        if (stops[i].position >= t)
            return juce::Colour (stops[i - 1].argb)
                .interpolatedWith (juce::Colour (stops[i].argb),
                                   (t - stops[i - 1].position) / (stops[i].position - stops[i - 1].position));
    // The last stop's colour.
    return juce::Colour (0xffe0b254);
}

float smoothTowards (float current, float target, float elapsedSeconds, float tauSeconds)
{
    // After one tau the gap to target shrinks to about 37 percent (e^-1); zero elapsed time leaves
    // current unchanged, and tau is floored at 0.0001, so zero or negative tau jumps almost all
    // the way.
    return current + (1.0f - std::exp (-elapsedSeconds / std::max (tauSeconds, 0.0001f))) * (target - current);
}

juce::String knobFrequencyLabel (float hz)
{
    // Below 1 kHz, whole hertz: 680.4 reads 680.
    if (hz < 1000.0f)
        return juce::String ((long long) std::llround (hz));
    const auto k = hz / 1000.0f;
    // Within 0.01 kHz of a whole number reads NK: 2005 Hz reads 2K.
    if (std::abs (k - std::round (k)) < 0.01f)
        return juce::String ((long long) std::llround (k)) + "K";
    // Tenths carry into the whole kHz (1960 reads 2K, not 1K10).
    const auto tenths = std::llround (k * 10.0f);
    // The tenths digit follows K only when it is not zero: 8200 Hz is 82 tenths, 8K2; 1500 Hz
    // gives 1K5.
    return juce::String (tenths / 10) + "K" + (tenths % 10 != 0 ? juce::String (tenths % 10) : juce::String());
}

juce::String hzText (double hz)
{
    if (hz < 1000.0)
        return juce::String ((long long) std::llround (hz)) + " Hz";
    // Two decimals below 10 kHz, one above: 2200 reads 2.20 kHz, 12000 reads 12.0 kHz.
    return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";
}

juce::String dbText (double db)
{
    // Values that round to zero read 0.0, never -0.0.
    if (std::abs (db) < 0.05)
        return "0.0";
    // Positive values get a plus sign; negative ones carry their own minus.
    return (db > 0.05 ? "+" : "") + juce::String (db, 1);
}

juce::String stringOrEmpty (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

int bandIndexOf (const juce::String& partName)
{
    // Only one digit is read, so "b3_gain" gives 3 while "b12_gain" gives -1, as its third
    // character is not an underscore.
    if (partName.length() >= 3 && partName[0] == 'b' && juce::CharacterFunctions::isDigit (partName[1]) && partName[2] == '_')
        return (int) (partName[1] - '0');
    return -1;
}

float frequencyX (double hz)
{
    const auto& screen = skinLayout()["screen"];
    const auto plot = jsonPoint (screen["plot"]);
    const auto range = jsonPoint (screen["f"]);
    // Log position of hz between the range's low (x) and high (y) ends: the geometric middle of
    // the two lands halfway across the plot; frequencies outside the range fall beyond the plot's
    // ends.
    const auto ratio = std::log (hz / (double) range.x) / std::log ((double) range.y / (double) range.x);
    return plot.x + (plot.y - plot.x) * (float) ratio;
}

void drawScrew (juce::Graphics& g, float cx, float cy)
{
    // Shadow disc 1.5 right and 2.5 down of the 18-wide head.
    g.setColour (juce::Colour (0x55000000));
    g.fillEllipse (cx - 7.5f, cy - 6.5f, 18.0f, 18.0f);

    // Radial gradient centred up and left of the head, light there and dark toward the lower
    // right.
    g.setGradientFill ({ juce::Colour (0xfff0efea), cx - 5.4f, cy - 6.3f, juce::Colour (0xff6f6e6a), cx + 6.3f, cy + 7.2f, true });
    g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setColour (juce::Colour (0xff3a3936));
    g.drawEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 0.8f);

    g.setColour (juce::Colour (0xff2a2926));
    // The slot rises left to right, with a faint highlight one unit below it.
    g.drawLine (cx - 5.4f, cy + 2.25f, cx + 5.4f, cy - 2.25f, 2.2f);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawLine (cx - 5.4f, cy + 3.25f, cx + 5.4f, cy - 1.25f, 0.8f);
}

void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    // Grows the area by 1.3 on each side, so the corner radius grows by one to match; sizes never
    // go negative.
    const juce::Rectangle<float> r (area.getX() - 1.3f, area.getY() - 1.3f, std::max (0.0f, area.getWidth() + 2.6f),
                                    std::max (0.0f, area.getHeight() + 2.6f));
    // Light copy 0.6 right and 0.8 down under the dark well.
    g.setColour (faceplateColour::engraveLight.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (r.translated (0.6f, 0.8f), cornerRadius + 1.0f);
    g.setColour (faceplateColour::well);
    g.fillRoundedRectangle (r, cornerRadius + 1.0f);
}

void drawEngravedRule (juce::Graphics& g, float x, float y, float width, float height)
{
    // Light copy 0.7 right and down, then the dark rule over it.
    g.setColour (faceplateColour::engraveLight.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (x + 0.7f, y + 0.7f, width, height);
    g.setColour (faceplateColour::engraveRule.withAlpha ((juce::uint8) 0xd9));
    g.fillRect (x, y, width, height);
}

juce::Rectangle<float> sectionTitleInk (const juce::String& title, juce::Rectangle<float> area,
                                        const std::vector<juce::Rectangle<float>>& legendsBeneath)
{
    // Reruns the same fitting search, so for the same arguments these are the bounds
    // drawSectionFrame draws.
    return centredTitleInk (title, area, sectionTitleSetting (title, area, legendsBeneath));
}

void drawSectionFrame (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area,
                       const std::vector<juce::Rectangle<float>>& legendsBeneath)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The rule's gap is measured from the letters themselves, as set to clear the legends beneath.
    const auto setting = sectionTitleSetting (title, area, legendsBeneath);
    const auto ink = centredTitleInk (title, area, setting);
    // With no ink both gap edges meet at the centre and the top rule runs unbroken.
    const auto gapLeft = ink.isEmpty() ? x + w / 2.0f : ink.getX() - sectionTitleClearance;
    const auto gapRight = ink.isEmpty() ? x + w / 2.0f : ink.getRight() + sectionTitleClearance;
    // The top rule in two pieces around the gap, each 1.2 thick and centred on the frame line;
    // widths clamp at 0.
    drawEngravedRule (g, x, y - 0.6f, std::max (0.0f, gapLeft - x), 1.2f);
    drawEngravedRule (g, gapRight, y - 0.6f, std::max (0.0f, x + w - gapRight), 1.2f);
    drawEngravedRule (g, x, y + h - 0.6f, w, 1.2f);
    drawEngravedRule (g, x - 0.6f, y, 1.2f, h);
    drawEngravedRule (g, x + w - 0.6f, y, 1.2f, h);
    // Drawn at the corrected anchor with the setting the gap was cut for.
    drawEngravedText (g, title, sectionTitleAnchorX (title, area, setting), y, setting.size, faceplateColour::ink, setting.tracking,
                      juce::Justification::centred, sectionTitle::face);
}

void drawScaleTicks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, int count,
                     int majorEvery, float majorRadius, float thickness)
{
    g.setColour (faceplateColour::tickInk);
    for (int i = 0; i < count; ++i)
    {
        // Evenly over the arc: 11 ticks fall every 27 degrees; a single tick sits at -135.
        const auto degrees = knobDegrees (count > 1 ? (float) i / (float) (count - 1) : 0.0f);
        // majorEvery below 1 makes none major; 5 marks ticks 0, 5, 10 and so on.
        const auto major = majorEvery >= 1 && i % majorEvery == 0;
        g.drawLine ({ onArc (centre, innerRadius, degrees), onArc (centre, major ? majorRadius : outerRadius, degrees) },
                    major ? thickness * 1.4f : thickness);
    }
}

void drawScaleLabel (juce::Graphics& g, juce::Point<float> centre, float radius, float position, const juce::String& text,
                     float size, juce::Colour colour)
{
    const auto at = onArc (centre, radius, knobDegrees (position));
    drawAnchoredText (g, text, at.x, at.y, size, colour, 0.0f, juce::Justification::centred, 2);
}

void drawKnobScale (juce::Graphics& g, const juce::String& partName, const juce::StringArray& labels, const juce::String& title)
{
    const auto part = skinPart (partName);
    const auto c = jsonPoint (part["centre"]);
    const auto r = (float) (double) part["radius"];
    const auto n = labels.size();
    // Plain ticks from r + 3.5 to r + 7 (majorEvery 0), labels at r + 15, title 50 below the
    // centre.
    drawScaleTicks (g, c, r + 3.5f, r + 7.0f, n, 0, r + 7.0f, 0.8f);
    for (int i = 0; i < n; ++i)
        drawScaleLabel (g, c, r + 15.0f, n > 1 ? (float) i / (float) (n - 1) : 0.0f, labels[i], 7.5f, faceplateColour::ink);
    drawEngravedText (g, title, c.x, c.y + 50.0f, 12.5f, faceplateColour::ink, 0.16f, juce::Justification::centred, 2);
}

void drawLabelLeftOf (juce::Graphics& g, const juce::String& partName, const juce::String& text, float gap, float size)
{
    const auto box = partBox (partName);
    // Right-justified, so the text ends gap units left of the part's box, level with its middle.
    drawEngravedText (g, text, box.getX() - gap, box.getCentreY(), size, faceplateColour::ink, 0.2f,
                      juce::Justification::right, 2);
}

void drawLabelAbove (juce::Graphics& g, const juce::String& partName, const juce::String& text, float size)
{
    const auto box = partBox (partName);
    // Centred 10 units above the box's top.
    drawEngravedText (g, text, box.getCentreX(), box.getY() - 10.0f, size, faceplateColour::ink, 0.2f,
                      juce::Justification::centred, 2);
}
}
