/*
 * Draws the panel's controls: filmstrip frames cut from skin images, knobs drawn as vectors, keys
 * with fitted legends, and pilot lamps. Values pass through drawableValue before they pick a frame
 * or an angle, so out-of-range and non-finite values still draw. The power level dims lit keys,
 * legends and lamps toward their unlit colours, and alpha fades knobs and filmstrips as a whole.
 */
#include "ControlDrawing.h"

#include "PanelDrawing.h"
#include "editor/SkinImages.h"
#include "editor/SkinLayout.h"

#include <cmath>
#include <map>

namespace ostival::ui
{
namespace
{
juce::Rectangle<float> roundedHalfEven (juce::Rectangle<float> r)
{
    // std::nearbyint rounds in the default mode, half to even: 2.5 becomes 2 and 3.5 becomes 4.
    const auto even = [] (float v) { return (float) std::nearbyint (v); };
    return { even (r.getX()), even (r.getY()), even (r.getWidth()), even (r.getHeight()) };
}

juce::Colour faded (juce::Colour c, float alpha) { return c.withMultipliedAlpha (alpha); }

juce::Path skirtPath (float cx, float cy, float r, float angle)
{
    // 168 is a multiple of 7, so each of the seven scallops gets the same 24 points.
    constexpr int points = 168;
    juce::Path p;
    for (int k = 0; k < points; ++k)
    {
        const auto phi = juce::MathConstants<float>::twoPi * (float) k / (float) points;
        // The radius swings 4.5% with seven lobes per turn; dividing by 1.045 makes the outermost
        // lobe exactly r.
        const auto rho = r * (1.0f + 0.045f * std::cos (7.0f * phi)) / 1.045f;
        // Adding the knob angle turns the scallops with the knob. Using sin for x and minus cos
        // for y puts phi 0 straight up.
        const juce::Point<float> at (cx + rho * std::sin (phi + angle), cy - rho * std::cos (phi + angle));
        if (k == 0)
            p.startNewSubPath (at);
        else
            p.lineTo (at);
    }
    p.closeSubPath();
    return p;
}
}

juce::String switchLegend (bool midSide, const juce::String& partName)
{
    static const std::map<juce::String, juce::String> legends {
        { "step0", "HW" },        { "step1", "HALF" },  { "step2", "FREE" }, { "phase0", "NATURAL" },
        { "phase1", "LINEAR" },   { "iron0", "CLEAN" }, { "iron1", "IRON" }, { "iron2", "HOT" },
        { "chan0", "LINK" },      { "chan1", "L" },     { "chan2", "R" },    { "chan3", "M" },
        { "chan4", "S" },         { "learn0", "REF" },  { "learn1", "SRC" }, { "learn2", "UNDO" },
    };
    // The listen keys read M and S in mid-side mode, and L and R otherwise.
    if (partName == "listen0")
        return midSide ? "M" : "L";
    if (partName == "listen1")
        return midSide ? "S" : "R";
    // Any part name ending in _type0 or _type1 gets its legend by suffix, whatever band it belongs
    // to.
    if (partName.endsWith ("_type0"))
        return "BELL";
    if (partName.endsWith ("_type1"))
        return "SHELF";
    const auto it = legends.find (partName);
    // Part names with no legend get an empty string.
    return it != legends.end() ? it->second : juce::String();
}

float drawableValue (float normalised)
{
    // NaN and infinities draw as 0.
    return std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised) : 0.0f;
}

int filmstripFrameOf (float normalised, int frames)
{
    // Example: 101 frames and 0.5 give frame round (0.5 × 100) = 50; 0 or 1 frames give frame 0.
    const auto last = std::max (1, frames) - 1;
    return juce::jlimit (0, last, (int) std::nearbyint (drawableValue (normalised) * (float) last));
}

bool drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, const juce::var& part, int frame, float alpha)
{
    // Nearly invisible frames are skipped and reported as not drawn.
    if (! strip.isValid() || alpha <= 0.002f)
        return false;
    const auto frames = std::max (1, (int) part["frames"]);
    // Integer division: a strip whose height is not a multiple of the frame count leaves its last
    // rows unused.
    const auto frameHeight = strip.getHeight() / frames;
    // A strip shorter than its frame count gives no frame to draw.
    if (frameHeight <= 0)
        return false;

    const auto index = juce::jlimit (0, frames - 1, frame);
    const auto destination = roundedHalfEven (jsonRect (part["box"])).toNearestInt();
    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
    g.drawImage (strip, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(), 0,
                 index * frameHeight, strip.getWidth(), frameHeight);
    // Opacity goes back to 1 so that later drawing on the same context is not faded.
    g.setOpacity (1.0f);
    return true;
}

bool drawFilmstripFrame (juce::Graphics& g, bool highResolution, const juce::String& partName, int frame, float alpha)
{
    return drawFilmstripFrame (g, skinImage (partName, "png", highResolution), skinPart (partName), frame, alpha);
}

bool drawKnobShadow (juce::Graphics& g, const juce::Image& shadow, const juce::var& part)
{
    // The built-in layout has no shadowBox: the knob then goes without its shadow.
    if (! shadow.isValid() || ! part.hasProperty ("shadowBox"))
        return false;
    g.drawImage (shadow, jsonRect (part["shadowBox"]), juce::RectanglePlacement::stretchToFit);
    return true;
}

void drawKnob (juce::Graphics& g, juce::Point<float> centre, float r, float value, bool gainStyle, float alpha)
{
    drawKnobDropShadow (g, centre, r, alpha);
    drawKnobBody (g, centre, r, value, gainStyle, alpha);
}

void drawKnobDropShadow (juce::Graphics& g, juce::Point<float> centre, float r, float alpha)
{
    // Six ellipses, each larger, further down and to the right, and fainter (alpha 0.16 down to
    // 0.05), build a soft shadow below the knob.
    for (int i = 0; i <= 5; ++i)
    {
        const auto m = (float) i / 5.0f;
        const auto s = (1.02f + 0.2f * m) * r;
        g.setColour (juce::Colours::black.withAlpha ((0.16f - 0.022f * (float) i) * alpha));
        g.fillEllipse (centre.x - s + (0.1f + 0.22f * m) * r, centre.y - s + (0.16f + 0.34f * m) * r, 2.0f * s, 2.0f * s);
    }
}

void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float r, float value, bool gainStyle, float alpha)
{
    const auto cx = centre.x, cy = centre.y;
    // Values 0 to 1 sweep from -135 to +135 degrees; 0.5 gives 0, pointing straight up.
    const auto theta = juce::degreesToRadians (drawableValue (value) * 270.0f - 135.0f);

    if (gainStyle)
    {
        // The gain-style halo reaches 1.04 r, just past the skirt.
        const juce::Rectangle<float> halo (cx - 1.04f * r, cy - 1.04f * r, 2.08f * r, 2.08f * r);
        g.setColour (faded (juce::Colour (0xffd8cdb4), alpha));
        g.fillEllipse (halo);
        // The outline alpha is 64 scaled by alpha, capped at 255.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (64.0f * alpha))));
        g.drawEllipse (halo, 0.8f);
    }

    const auto skirt = skirtPath (cx, cy, r, theta);
    g.setGradientFill ({ faded (juce::Colour (gainStyle ? 0xfff8f2e4 : 0xff4a4a4e), alpha), cx - 0.55f * r, cy - 0.65f * r,
                         faded (juce::Colour (gainStyle ? 0xffa99e85 : 0xff040405), alpha), cx + 0.75f * r, cy + 0.85f * r,
                         false });
    g.fillPath (skirt);
    g.setColour (faded (juce::Colour (gainStyle ? 0x66534a38 : 0xcc000000), alpha));
    g.strokePath (skirt, juce::PathStrokeType (0.8f));

    // The cap spans 74% of the radius, so the scalloped skirt shows around it.
    const auto rc = 0.74f * r;
    const juce::Rectangle<float> cap (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);
    g.setGradientFill ({ faded (juce::Colour (gainStyle ? 0xfffbf7ee : 0xff2c2c30), alpha), cx - 0.6f * rc, cy - 0.7f * rc,
                         faded (juce::Colour (gainStyle ? 0xffcfc4ab : 0xff0a0a0b), alpha), cx + 0.6f * rc, cy + 0.8f * rc,
                         false });
    g.fillEllipse (cap);
    g.setColour (faded (juce::Colour (gainStyle ? 0x30000000 : 0x22ffffff), alpha));
    g.drawEllipse (cap, 0.7f);

    // A radial white highlight from the upper left gives the cap its sheen, brighter on gain-style
    // knobs.
    g.setGradientFill ({ juce::Colours::white.withAlpha ((gainStyle ? 0.35f : 0.13f) * alpha), cx - 0.35f * rc, cy - 0.45f * rc,
                         juce::Colours::white.withAlpha (0.0f), cx + 0.2f * rc, cy + 0.1f * rc, true });
    g.fillEllipse (cx - 0.9f * rc, cy - 0.95f * rc, 1.1f * rc, 0.9f * rc);

    const auto sinT = std::sin (theta), cosT = std::cos (theta);
    g.setColour (faded (juce::Colour (gainStyle ? 0xff1a1512 : 0xfff2eee6), alpha));
    // The pointer runs from 0.12 r to 0.7 r along theta, and is at least 1.6 units wide on small
    // knobs.
    g.drawLine (cx + 0.12f * r * sinT, cy - 0.12f * r * cosT, cx + 0.7f * r * sinT, cy - 0.7f * r * cosT,
                std::max (0.085f * r, 1.6f));
}

juce::Colour keyLegendColour (bool lit, float powerLevel)
{
    if (! lit)
        return keyColour::legendUnlit;
    // Full power keeps legendLit. As power falls to legendTurnedAtPower the colour moves to
    // legendLampLit, and it stays there below that level.
    const auto turned = juce::jlimit (0.0f, 1.0f, (1.0f - powerLevel) / (1.0f - legendTurnedAtPower));
    return keyColour::legendLit.interpolatedWith (keyColour::legendLampLit, turned);
}

float keyLegendSize (const juce::String& legend, float keyWidth, float keyHeight)
{
    // Keys taller than 16.5 get size 10, taller than 15 size 9, and others size 8.
    const auto stepSize = keyHeight > 16.5f ? 10.0f : (keyHeight > 15.0f ? 9.0f : 8.0f);
    const auto room = keyWidth - 2.0f * keyLegendMargin;
    // The ink is the advance less the letter spacing after the last letter.
    const auto font = panelFont (stepSize, keyLegendTracking, 2);
    const auto ink = font.getStringWidthFloat (legend) - keyLegendTracking * stepSize;
    // Empty legends, and rooms of zero or less, keep the step size, so the scaling below never
    // divides by zero.
    if (ink <= room || ink <= 0.0f || room <= 0.0f)
        return stepSize;
    // A legend too wide is scaled to fit: ink 40 in a room of 30 at size 10 gives 7.5.
    return stepSize * room / ink;
}

namespace
{
/** A key's face: its box moved in by half a unit on each side. */
juce::Rectangle<float> keyFace (juce::Rectangle<float> box)
{
    return { box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, box.getWidth() - 1.0f), std::max (0.0f, box.getHeight() - 1.0f) };
}
}

float keyLegendSizeIn (const juce::String& legend, juce::Rectangle<float> box)
{
    const auto face = keyFace (box);
    return keyLegendSize (legend, face.getWidth(), face.getHeight());
}

void drawKey (juce::Graphics& g, juce::Rectangle<float> box, bool lit, bool toggleStyle, float powerLevel,
              const juce::String& legend, float legendSize)
{
    // Power 1 gives the full lit colour and power 0 the unlit colour.
    const auto litColour = (toggleStyle ? keyColour::litToggle : keyColour::litSelector)
                               .interpolatedWith (keyColour::unlit, 1.0f - powerLevel);
    const auto face = keyFace (box);
    auto x = face.getX(), y = face.getY();
    const auto w = face.getWidth(), h = face.getHeight();

    if (lit)
    {
        // The face and its legend drawn after it sit 0.6 lower when lit, and the glow reaches 2.5
        // beyond the face.
        y += 0.6f; // pressed in
        g.setColour (keyColour::glow.withAlpha (0.25f * powerLevel));
        g.fillRoundedRectangle (x - 2.5f, y - 2.5f, w + 5.0f, h + 5.0f, 3.0f);
    }

    const auto top = lit ? litColour.brighter (0.15f) : keyColour::unlit.brighter (0.25f);
    const auto bottom = lit ? litColour.darker (0.12f) : keyColour::unlit.darker (0.4f);
    g.setGradientFill ({ top, x, y, bottom, x, y + h, false });
    g.fillRoundedRectangle (x, y, w, h, 1.6f);

    // A thin highlight along the top edge, stronger when lit.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (lit ? 0x60 : 0x28)));
    g.fillRect (x + 1.0f, y + 0.5f, w - 2.0f, 0.8f);
    g.setColour (juce::Colour (0x80000000));
    g.drawRoundedRectangle (x, y, w, h, 1.6f, 0.6f);

    // A legendSize of 0 or less means the size is fitted here, to the face as drawn.
    if (legend.isNotEmpty())
        drawAnchoredText (g, legend, x + w / 2.0f, y + h / 2.0f + 0.2f, legendSize > 0.0f ? legendSize : keyLegendSize (legend, w, h),
                          keyLegendColour (lit, powerLevel), keyLegendTracking, juce::Justification::centred, 2);
}

void drawPilotLamp (juce::Graphics& g, float cx, float cy, bool lit, float powerLevel)
{
    auto lamp = keyColour::pilotUnlit;
    if (lit)
    {
        // The glow reaches 18 units around the lamp and fades out radially, with its strength
        // following the power level.
        g.setGradientFill ({ keyColour::glow.withAlpha (0.45f * powerLevel), cx, cy, keyColour::glow.withAlpha (0.0f), cx,
                             cy + 18.0f, true });
        g.fillEllipse (cx - 18.0f, cy - 18.0f, 36.0f, 36.0f);
        // At lower power the lit lamp colour slides toward unlit.
        lamp = keyColour::pilotLit.interpolatedWith (keyColour::pilotUnlit, 1.0f - powerLevel);
    }
    g.setGradientFill ({ lamp.brighter (0.4f), cx - 2.0f, cy - 3.0f, lamp.darker (0.35f), cx + 3.0f, cy + 4.0f, true });
    g.fillEllipse (cx - 6.2f, cy - 6.2f, 12.4f, 12.4f);
    g.setColour (juce::Colour (0x66ffffff));
    g.fillEllipse (cx - 3.2f, cy - 4.0f, 3.0f, 2.2f);
}
}
