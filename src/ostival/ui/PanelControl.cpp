/*
 * Turns mouse input on a faceplate control into parameter changes that the host sees inside change
 * gestures, and answers whether a key shows lit. A plain press begins a gesture and records the
 * start value. Drags measure from that value, and mouseUp, or the destructor if the control goes
 * mid-press, ends the gesture. Drags, wheel steps and resets all pass through setValueSnapped. It
 * snaps band frequencies by the processor's step value and band gains by its gainStep value, sends
 * only real changes to the host, and asks the panel to repaint.
 */
#include "PanelControl.h"

#include "editor/GainStep.h"
#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"

#include <algorithm>
#include <cmath>

namespace ostival::ui
{
namespace
{
int bandOf (const juce::String& partName)
{
    // b2_gain gives 2; a name not shaped like b?_ gives -1.
    return partName.length() >= 3 && partName[0] == 'b' && partName[2] == '_' ? (int) (partName[1] - '0') : -1;
}

// Normalised differences this small are not sent to the host.
constexpr float changeThreshold = 1e-7f;
}

std::vector<float> detentsFor (int band, int stepIndex)
{
    // The band's own detents; with step 1, the detents of all four rows that fall within this
    // band's first-to-last span, sorted without duplicates. A band outside 0-3 gives none.
    std::vector<float> detents;
    if (band < 0 || band > 3)
        return detents;

    const auto low = quarel::kFreqDetents[band][0];
    const auto high = quarel::kFreqDetents[band][10];
    for (int row = 0; row < 4; ++row)
    {
        if (stepIndex != 1 && row != band)
            continue;
        for (const auto hz : quarel::kFreqDetents[row])
            if (hz >= low && hz <= high)
                detents.push_back (hz);
    }
    std::sort (detents.begin(), detents.end());
    detents.erase (std::unique (detents.begin(), detents.end()), detents.end());
    return detents;
}

QuarelPanel::Control::Control (QuarelPanel* owner, juce::RangedAudioParameter* p, Kind k, juce::String part, int value)
    : panel (owner),
      parameter (p),
      parameterId (p != nullptr ? p->getParameterID() : juce::String()),
      kind (k),
      partName (std::move (part)),
      switchValue (value),
      band (bandOf (partName))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QuarelPanel::Control::~Control()
{
    // Closed in the middle of a press: the host must not be left inside a gesture.
    if (dragging && parameter != nullptr)
        parameter->endChangeGesture();
}

int QuarelPanel::Control::choiceIndex() const
{
    if (parameter == nullptr)
        return 0;
    // The plain index the value stands for, clamped to 0-1 and snapped to a legal value; 0 without
    // a parameter.
    const auto plain = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
    return juce::roundToInt (parameter->getNormalisableRange().snapToLegalValue (plain));
}

bool QuarelPanel::Control::isLit() const
{
    switch (kind)
    {
        // A toggle shows lit from 0.5 up.
        case toggle: return parameter != nullptr && parameter->getValue() >= 0.5f;
        case choice:
        // Choice keys light when the current choice equals their own switchValue.
        case choiceToggle: return choiceIndex() == switchValue;
        case channelView: return switchValue == panel->channelViewIndex();
        case action: return litQuery != nullptr && litQuery();
        case knob:
        case screenValue:
        case choiceCycle:
        default: return false;
    }
}

int QuarelPanel::Control::rawIndex (const char* id) const
{
    const auto* raw = panel->getProcessor().rawValue (id);
    // A raw value the processor lacks reads as 0.
    return raw != nullptr ? juce::roundToInt (raw->load()) : 0;
}

float QuarelPanel::Control::gainStepDb() const
{
    // Indices 1 to 3 give 0.5, 1 and 2; 0 or any other index gives 0, which turns gain stepping
    // off.
    switch (rawIndex ("gainStep"))
    {
        case 1: return 0.5f;
        case 2: return 1.0f;
        case 3: return 2.0f;
        default: return 0.0f;
    }
}

bool QuarelPanel::Control::isBandGain() const { return band >= 0 && partName.endsWith ("_gain"); }
bool QuarelPanel::Control::isBandFreq() const { return band >= 0 && partName.endsWith ("_freq"); }

float QuarelPanel::Control::normalisedOf (float plainValue) const
{
    return parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plainValue));
}

void QuarelPanel::Control::setValueSnapped (float v)
{
    if (parameter == nullptr)
        return;

    const auto step = rawIndex ("step");
    // Step 2 leaves frequency free. Any other step passes the frequency through snapFrequency, and
    // the result is snapped to a legal value again.
    if (isBandFreq() && step != 2)
        v = normalisedOf (quarel::snapFrequency (band, parameter->convertFrom0to1 (v), step));
    else if (isBandGain() && gainStepDb() > 0.0f)
        v = normalisedOf (quantiseGainStep (parameter->convertFrom0to1 (v), rawIndex ("gainStep")));

    if (std::abs (v - parameter->getValue()) > changeThreshold)
        parameter->setValueNotifyingHost (v);
    panel->repaintChanges();
}

void QuarelPanel::Control::setInOneGesture (float normalised)
{
    // A whole gesture round one value, for resets and wheel steps; the parameter must exist.
    parameter->beginChangeGesture();
    setValueSnapped (normalised);
    parameter->endChangeGesture();
}

void QuarelPanel::Control::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    panel->repaintChanges();
}

void QuarelPanel::Control::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    panel->repaintChanges();
}

void QuarelPanel::Control::mouseDown (const juce::MouseEvent& e)
{
    // A press on a band's control selects that band first, whatever the button.
    if (band >= 0)
    {
        panel->setSelectedBand (band);
        panel->repaintChanges(); // the screen reads out the band
    }

    if (e.mods.isRightButtonDown())
    {
        if (panel->onControlMenu && parameter != nullptr)
            panel->onControlMenu (parameter->getParameterID());
        return;
    }
    if (kind == action)
    {
        if (onClick)
            onClick();
        panel->repaintChanges();
        return;
    }
    if (kind == channelView)
    {
        panel->selectChannelView (switchValue);
        return;
    }
    if (parameter == nullptr)
        return;

    // Command-click opens the value editor and Alt-click resets to default, for controls that take
    // values.
    if (e.mods.isCommandDown() && takesValues())
    {
        panel->showValueEditor (parameter->getParameterID());
        return;
    }
    if (e.mods.isAltDown() && takesValues())
    {
        setInOneGesture (parameter->getDefaultValue());
        return;
    }

    // Only a plain left press gets this far. The gesture opened here stays open until mouseUp or
    // the destructor.
    parameter->beginChangeGesture();
    dragging = true;
    dragStartValue = parameter->getValue();
    pressByKind();
}

void QuarelPanel::Control::pressByKind()
{
    switch (kind)
    {
        // Flips the toggle.
        case toggle: setValueSnapped (parameter->getValue() >= 0.5f ? 0.0f : 1.0f); break;
        case choice: setValueSnapped (parameter->convertTo0to1 ((float) switchValue)); break;
        case choiceToggle:
            // Pressing the lit key returns the choice to 0; pressing an unlit one selects its
            // switchValue.
            setValueSnapped (parameter->convertTo0to1 ((float) (choiceIndex() == switchValue ? 0 : switchValue)));
            break;
        case choiceCycle:
        {
            const auto* choices = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            // Anything that is not a choice parameter cycles between two indices.
            const auto count = choices != nullptr ? choices->choices.size() : 2;
            // Wraps round: with 3 choices, index 2 goes to 0.
            setValueSnapped (parameter->convertTo0to1 ((float) ((choiceIndex() + 1) % count)));
            break;
        }
        case knob:
        case screenValue:
        case channelView:
        case action:
        default: break;
    }
}

void QuarelPanel::Control::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! takesValues())
        return;

    moved = true;
    // Panel units before the editor's scale; halves round to even.
    const auto dy = std::nearbyint (e.position.y - e.mouseDownPosition.y);
    // 200 units of vertical travel span the whole range, or 1000 with Shift, and upward raises the
    // value. 50 units up from 0.4 gives 0.65.
    const auto v = dragStartValue - dy / (e.mods.isShiftDown() ? 1000.0f : 200.0f);
    setValueSnapped (juce::jlimit (0.0f, 1.0f, v));
}

void QuarelPanel::Control::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // The press owned its parameter: the gesture ends where it began, then the control follows the view.
    parameter->endChangeGesture();
    dragging = false;
    moved = false;
    panel->bindToView (*this);
    panel->repaintChanges();
}

void QuarelPanel::Control::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (takesValues() && parameter != nullptr && ! e.mods.isRightButtonDown())
        setInOneGesture (parameter->getDefaultValue());
}

float QuarelPanel::Control::wheelTarget (int direction, bool fine) const
{
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
    {
        // Choice parameters step one index, held to 0 and the range's end, so a downward step from
        // index 0 stays there.
        const auto last = juce::roundToInt (parameter->getNormalisableRange().end);
        return parameter->convertTo0to1 ((float) juce::jlimit (0, last, choiceIndex() + direction));
    }

    const auto step = rawIndex ("step");
    if (isBandFreq() && step != 2)
    {
        auto hz = parameter->convertFrom0to1 (parameter->getValue());
        const auto detents = detentsFor (band, step);
        if (direction > 0)
        {
            // The next detent must lie over 0.1% above the current frequency, so a value already
            // on a detent moves off it. Past the last detent the frequency stays where it is.
            const auto next = std::find_if (detents.begin(), detents.end(), [hz] (float d) { return d > hz * 1.001f; });
            if (next != detents.end())
                hz = *next;
        }
        else
        {
            const auto previous = std::find_if (detents.rbegin(), detents.rend(), [hz] (float d) { return d < hz * 0.999f; });
            if (previous != detents.rend())
                hz = *previous;
        }
        return normalisedOf (hz);
    }

    if (isBandGain())
    {
        // Band gain steps in dB: the set gain step, or else 0.5 dB, and 0.1 dB with Shift.
        const auto stepDb = gainStepDb() > 0.0f ? gainStepDb() : (fine ? 0.1f : 0.5f);
        return parameter->convertTo0to1 (parameter->convertFrom0to1 (parameter->getValue()) + (float) direction * stepDb);
    }

    // Other controls move 2% of their range per notch, or 0.4% with Shift.
    return parameter->getValue() + (float) direction * (fine ? 0.004f : 0.02f);
}

void QuarelPanel::Control::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! takesValues() || parameter == nullptr)
        return;

    // The vertical delta is used unless it is zero. Only its sign matters: one step per event,
    // whatever the delta's size.
    auto d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        d = -d;
    if (d == 0.0f)
        return;

    setInOneGesture (juce::jlimit (0.0f, 1.0f, wheelTarget (d > 0.0f ? 1 : -1, e.mods.isShiftDown())));
}

bool QuarelPanel::Control::hitTest (int x, int y)
{
    // Other kinds take their whole bounds. A knob takes only the circle whose diameter is its
    // width, centred in the component.
    if (kind != knob)
        return true;
    const auto half = (float) getWidth() / 2.0f;
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ half, (float) getHeight() / 2.0f }) <= half;
}
}
