/*
 * Draws the panel's controls in layers, each function walking every control of the QuarelPanel in
 * order and reading its skin part (kind, box, centre, frames, shadow box) by part name.
 * drawSkinControls and drawListenLetters serve the photographed background, and drawControls
 * serves the vector faceplate; QuarelPanel::paint picks one of the two paths, then calls
 * drawLearnMarks and drawValueBubbles over either. Screen parts are never drawn here, and controls
 * whose drawn area misses the clip region are skipped. Lit state, power level, M/S mode and the
 * panel's frame count set brightness, legends and animation.
 */
#include "PanelPainter.h"

#include "ControlDrawing.h"
#include "PanelControl.h"
#include "PanelDrawing.h"
#include "editor/SkinImages.h"
#include "editor/SkinLayout.h"
#include "processor/QuarelProcessor.h"

#include <cmath>
#include <map>

namespace ostival::ui
{
namespace
{
using Control = QuarelPanel::Control;

// M/S mode is mode value 2, read from the processor's raw atomic; a missing "mode" value counts as
// not M/S.
bool midSideMode (const QuarelPanel& panel)
{
    const auto* mode = panel.getProcessor().rawValue ("mode");
    return mode != nullptr && juce::roundToInt (mode->load()) == 2;
}

// Controls without a parameter, such as actions, draw at value 0; others pass the parameter's
// normalised value through drawableValue.
float valueOf (const Control& control)
{
    return control.parameter != nullptr ? drawableValue (control.parameter->getValue()) : 0.0f;
}

// The key that learn marks and mappings are matched against: the parameter ID, or the action name
// for actions, so both kinds can be the armed target.
juce::String idOf (const Control& control)
{
    return control.parameter != nullptr ? control.parameter->getParameterID() : control.actionName;
}

/** The switch a key belongs to: its part name without the trailing position digits. */
juce::String switchGroup (const juce::String& partName)
{
    // Example: "step2" gives "step", "b0_type1" gives "b0_type" (the underscore stops the trim),
    // and a name without trailing digits is its own group.
    return partName.trimCharactersAtEnd ("0123456789");
}

/** Whether anything drawn for a control can fall inside the clip: its bounds with room for a lamp's glow, and a
    knob's shadow. A control outside a partial repaint is not drawn at all. */
bool reachesClip (const juce::Graphics& g, const Control& control, const juce::var& part)
{
    // The 20-unit margin on every side covers the glow; a part with a shadow box widens the area
    // further by the union with that box.
    auto area = control.getBounds().toFloat().expanded (20.0f);
    if (part.hasProperty ("shadowBox"))
        area = area.getUnion (jsonRect (part["shadowBox"]));
    return g.clipRegionIntersects (area.getSmallestIntegerContainer());
}

// Gain style covers the per-band "_gain" knobs and the "level" knob; drawKnobBody receives it as a
// flag.
bool isGainStyle (const juce::String& partName) { return partName.endsWith ("_gain") || partName == "level"; }

// Toggle style covers plain toggles, actions and the band solo keys; the listen keys are also
// choiceToggle but draw as switch keys because their names lack "_solo".
bool isToggleStyle (const Control& control)
{
    return control.kind == Control::toggle || control.kind == Control::action
        || (control.kind == Control::choiceToggle && control.partName.endsWith ("_solo"));
}
}

void drawSkinControls (juce::Graphics& g, const QuarelPanel& panel, bool highResolution)
{
    for (const auto& control : panel.getControls())
    {
        const auto part = skinPart (control->partName);
        const auto kind = part["kind"].toString();
        if (kind == "screen" || ! reachesClip (g, *control, part))
            continue;
        const auto strip = skinImage (control->partName, "png", highResolution);
        // A knob draws its shadow and then the filmstrip frame that filmstripFrameOf picks from
        // its value and the part's frame count, at full opacity; any other part draws only when
        // lit, as frame 1 scaled by the power level, so an unlit key leaves the background
        // showing.
        if (kind == "knob")
        {
            drawKnobShadow (g, skinImage (control->partName + "_shadow", "png", highResolution), part);
            drawFilmstripFrame (g, strip, part, filmstripFrameOf (valueOf (*control), (int) part["frames"]), 1.0f);
        }
        else if (control->isLit())
        {
            drawFilmstripFrame (g, strip, part, 1, panel.getPowerLevel());
        }
    }
}

void drawListenLetters (juce::Graphics& g, const QuarelPanel& panel)
{
    // Only the two listen parts get letters; each legend sits at its box centre, 0.8 units lower
    // when lit and 0.2 when not.
    const auto midSide = midSideMode (panel);
    for (const auto& control : panel.getControls())
    {
        if (control->partName != "listen0" && control->partName != "listen1")
            continue;
        const auto lit = control->isLit();
        const auto centre = jsonRect (skinPart (control->partName)["box"]).getCentre();
        drawAnchoredText (g, switchLegend (midSide, control->partName), centre.x, centre.y + (lit ? 0.8f : 0.2f), 9.0f,
                          keyLegendColour (lit, panel.getPowerLevel()), keyLegendTracking, juce::Justification::centred, 2);
    }
}

void drawControls (juce::Graphics& g, const QuarelPanel& panel)
{
    const auto midSide = midSideMode (panel);

    // The keys of one switch ("b0_type0" and "b0_type1", "step0" to "step2") share one legend size: the
    // largest at which each of their legends fits its key.
    std::map<juce::String, float> legendSizes;
    // try_emplace seeds a group with the first key's size and leaves an existing entry as it is;
    // the min then lowers it. Example: step0 fits 9 and step1 fits 7.5, so every step key draws at
    // 7.5.
    for (const auto& control : panel.getControls())
        if (const auto legend = switchLegend (midSide, control->partName); legend.isNotEmpty())
        {
            const auto size = keyLegendSizeIn (legend, jsonRect (skinPart (control->partName)["box"]));
            auto [entry, added] = legendSizes.try_emplace (switchGroup (control->partName), size);
            entry->second = std::min (entry->second, size);
        }

    for (const auto& control : panel.getControls())
    {
        const auto part = skinPart (control->partName);
        const auto kind = part["kind"].toString();
        if (kind == "screen" || ! reachesClip (g, *control, part))
            continue;
        // Knobs draw only their body, from the part's centre and radius and the control's value.
        if (kind == "knob")
        {
            // The drop shadow is part of the cached faceplate.
            drawKnobBody (g, jsonPoint (part["centre"]), (float) (double) part["radius"], valueOf (*control),
                          isGainStyle (control->partName), 1.0f);
            continue;
        }
        const auto box = jsonRect (part["box"]);
        // The "eqin" part is the one key drawn as a pilot lamp, at its box centre.
        if (control->partName == "eqin")
            drawPilotLamp (g, box.getCentreX(), box.getCentreY(), control->isLit(), panel.getPowerLevel());
        else
        {
            const auto legend = switchLegend (midSide, control->partName);
            drawKey (g, box, control->isLit(), isToggleStyle (*control), panel.getPowerLevel(), legend,
                     legend.isEmpty() ? 0.0f : legendSizes[switchGroup (control->partName)]);
        }
    }
}

void drawLearnMarks (juce::Graphics& g, const QuarelPanel& panel)
{
    const auto& target = panel.getLearnTargetId();
    // The alpha swings 0.45 plus or minus 0.35 with the frame count, so it stays within 0.1 to
    // 0.8; at one frame per 33 ms tick a full pulse takes about 21 frames.
    const auto pulse = juce::jlimit (0.0f, 1.0f, 0.45f + 0.35f * std::sin (0.3f * (float) panel.getFrameCount()));

    for (const auto& control : panel.getControls())
    {
        const auto id = idOf (*control);
        // Controls with neither a parameter nor an action name take no marks.
        if (id.isEmpty())
            continue;
        const auto r = control->getBounds().toFloat();
        const auto isKnob = control->kind == Control::knob;

        if (id == target)
        {
            g.setColour (juce::Colour (0xffe4a43c).withAlpha (pulse));
            // The knob ring is inset 4 units on each side, with width and height held at zero or
            // more for boxes under 8 units; other controls get a rounded outline 2 units outside
            // their bounds.
            if (isKnob)
                g.drawEllipse (r.getX() + 4.0f, r.getY() + 4.0f, std::max (r.getWidth() - 8.0f, 0.0f),
                               std::max (r.getHeight() - 8.0f, 0.0f), 2.0f);
            else
                g.drawRoundedRectangle (r.expanded (2.0f), 3.0f, 2.0f);
        }

        if (! isKnob)
            continue;
        // Each mapping to this knob's parameter prints its CC number in an 11-unit strip starting
        // 6 units above the knob's bottom edge; several mappings to one parameter draw in the same
        // place.
        for (const auto& mark : panel.getMidiMappings())
        {
            if (mark.parameterId != id)
                continue;
            g.setColour (faceplateColour::red);
            g.setFont (panelFont (9.0f, 0.06f, 2));
            g.drawText ("CC " + juce::String (mark.cc), juce::Rectangle<float> (r.getX(), r.getBottom() - 6.0f, r.getWidth(), 11.0f),
                        juce::Justification::centred, true);
        }
    }
}

void drawValueBubbles (juce::Graphics& g, const QuarelPanel& panel)
{
    const auto font = panelFont (11.0f, 0.04f, 1);
    for (const auto& control : panel.getControls())
    {
        // Only knobs with a parameter that are hovered or being moved get a bubble.
        if (control->kind != Control::knob || control->parameter == nullptr || ! (control->hovered || control->moved))
            continue;
        const auto text = control->parameter->getCurrentValueAsText();
        const auto r = control->getBounds().toFloat();
        const auto width = font.getStringWidthFloat (text) + 12.0f;
        // The bubble is the text width plus 12 units of padding, centred on the knob, 15 units
        // tall and starting 4 units above its top.
        const juce::Rectangle<float> bubble (r.getCentreX() - width / 2.0f, r.getY() - 4.0f, width, 15.0f);
        g.setColour (juce::Colour (0xe61c1816));
        g.fillRoundedRectangle (bubble, 3.0f);
        g.setColour (juce::Colour (0xfff4f1ea));
        g.setFont (font);
        g.drawText (text, bubble, juce::Justification::centred, true);
    }
}
}
