/*
 * Keeps a snapshot of each control's look and of the screen's inputs, and on each repaintChanges()
 * call rebuilds them and repaints only the areas whose snapshot differs. The control snapshots,
 * their repaint areas and the stored parameter values are indexed in the order of
 * panel.getControls() and the processor's parameters as they were at construction. The screen is
 * repainted whole whenever any parameter value or any screen input has changed since the last
 * check.
 */
#include "RepaintTracker.h"

#include "PanelControl.h"
#include "ScreenPainter.h"
#include "processor/QuarelProcessor.h"

namespace ostival::ui
{
namespace
{
using Control = QuarelPanel::Control;

// How far a control's look reaches beyond its bounds: the learn mark's outline (3), a lit key's glow and the
// pilot lamp's halo (2). Under a knob its "CC n" text reaches 5 below, and its value bubble sits 4 above its
// bounds, 15 high and as wide as its text: room for the widest.
constexpr int lookReach = 4;
// Below its bounds a knob's area reaches 6 rather than lookReach's 4, to cover the CC text. The
// value bubble is allowed 60 pixels either side of the knob's centre.
constexpr int ccTextReach = 6;
constexpr int bubbleHalfWidth = 60;

// For example, a knob at (100, 200, 40, 40) expands to (96, 196, 48, 48) and its bottom moves to
// 246. The union with the bubble at (60, 196, 120, 15) then gives x 60 to 180 and y 196 to 246.
juce::Rectangle<int> areaOf (const Control& control)
{
    const auto bounds = control.getBounds();
    auto area = bounds.expanded (lookReach);
    if (control.kind == Control::knob)
        area = area.withBottom (bounds.getBottom() + ccTextReach)
                   .getUnion ({ bounds.getCentreX() - bubbleHalfWidth, bounds.getY() - 4, 2 * bubbleHalfWidth, 15 });
    return area;
}
}

// The parameter pointer is compared too, so a control bound to a different parameter counts as
// changed even at the same value.
bool RepaintTracker::ControlLook::operator== (const ControlLook& o) const noexcept
{
    return parameter == o.parameter && value == o.value && lampLevel == o.lampLevel && learnFrame == o.learnFrame
        && lit == o.lit && hovered == o.hovered && moved == o.moved && midSide == o.midSide;
}

bool RepaintTracker::ScreenLook::operator== (const ScreenLook& o) const noexcept
{
    return powerLevel == o.powerLevel && spectrumRevision == o.spectrumRevision && meters[0] == o.meters[0]
        && meters[1] == o.meters[1] && meters[2] == o.meters[2] && meters[3] == o.meters[3]
        && latencySamples == o.latencySamples && sampleRate == o.sampleRate && matchMode == o.matchMode
        && referenceFrames == o.referenceFrames && sourceFrames == o.sourceFrames && matchBusy == o.matchBusy
        && referenceLoaded == o.referenceLoaded && referenceRevision == o.referenceRevision && channelViewB == o.channelViewB
        && selectedBand == o.selectedBand;
}

// The snapshot taken here counts as already shown, so the first check repaints only what changed
// after construction.
RepaintTracker::RepaintTracker (QuarelPanel& p)
    : panel (p),
      parameters (p.getProcessor().getParameters()),
      modeRaw (p.getProcessor().rawValue ("mode")),
      screen (ScreenPainter::readGeometry().rect.getSmallestIntegerContainer())
{
    for (const auto* parameter : parameters)
        parameterValues.push_back (parameter->getValue());
    for (const auto& control : panel.getControls())
    {
        controlAreas.push_back (areaOf (*control));
        controlLooks.push_back (lookOf (*control));
    }
    shownScreen = screenLook();
}

RepaintTracker::ControlLook RepaintTracker::lookOf (const Control& control) const
{
    ControlLook look;
    look.parameter = control.parameter;
    // Controls without a parameter compare on 0, so only their other fields can bring a repaint.
    look.value = control.parameter != nullptr ? control.parameter->getValue() : 0.0f;
    look.lit = control.isLit();
    look.hovered = control.hovered;
    look.moved = control.moved;
    // Lamp level and M/S are recorded only for controls that are not knobs. A change of power
    // alone therefore does not repaint a knob.
    if (control.kind != Control::knob)
    {
        look.lampLevel = panel.getPowerLevel();
        look.midSide = modeRaw != nullptr && juce::roundToInt (modeRaw->load()) == 2;
    }
    // While a control is armed for learning, its learnFrame is the panel's frame count, which
    // changes from frame to frame, so the control repaints each tick for the pulse. All other
    // controls stay at -1. A control is matched by parameter ID, or by actionName when it has no
    // parameter.
    if (const auto& armed = panel.getLearnTargetId(); armed.isNotEmpty())
    {
        const auto isArmed = control.parameter != nullptr ? control.parameter->getParameterID() == armed
                                                          : control.actionName == armed;
        look.learnFrame = isArmed ? panel.getFrameCount() : -1;
    }
    return look;
}

RepaintTracker::ScreenLook RepaintTracker::screenLook() const
{
    auto& processor = panel.getProcessor();
    auto& analyser = processor.getMatchAnalyser();
    ScreenLook look;
    look.powerLevel = panel.getPowerLevel();
    look.spectrumRevision = panel.getSpectrum().revision();
    for (int m = 0; m < 4; ++m)
        look.meters[m] = panel.getMeters().level (m);
    look.latencySamples = processor.getLatencySamples();
    look.sampleRate = processor.getSampleRate();
    look.matchMode = analyser.getMode();
    look.referenceFrames = analyser.displaySpectrum (quarel::MatchAnalyser::reference);
    look.sourceFrames = analyser.displaySpectrum (quarel::MatchAnalyser::source);
    look.matchBusy = processor.isMatchBusy();
    look.referenceLoaded = processor.getMatchControl().hasLoadedReference();
    look.referenceRevision = processor.getMatchControl().getReferenceRevision();
    look.channelViewB = panel.isChannelViewB();
    look.selectedBand = panel.getSelectedBand();
    return look;
}

bool RepaintTracker::parametersMoved()
{
    // The store runs on every pass even after a change is found, so each stored value is brought
    // up to date. Returning early would leave later values stale and report them as moved on the
    // next check.
    auto moved = false;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters.getUnchecked (i)->getValue();
        auto& shown = parameterValues[(size_t) i];
        moved = moved || value != shown;
        shown = value;
    }
    return moved;
}

void RepaintTracker::repaintChanges()
{
    const auto& controls = panel.getControls();
    // Indexes controlLooks and controlAreas by the control's position, so the control list must
    // keep the size it had at construction.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto look = lookOf (*controls[i]);
        if (look != controlLooks[i])
        {
            controlLooks[i] = look;
            panel.repaint (controlAreas[i]);
        }
    }

    const auto look = screenLook();
    // parametersMoved is evaluated first, so it runs, and refreshes the stored values, on every
    // check.
    if (parametersMoved() || look != shownScreen)
    {
        shownScreen = look;
        panel.repaint (screen);
    }
}
}
