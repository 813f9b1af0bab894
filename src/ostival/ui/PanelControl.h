#pragma once

#include "QuarelPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostival::ui
{
/**
    One clickable part of the faceplate: a knob, a lamp key or a screen readout. Turns presses, drags,
    wheel notches and double clicks into parameter changes inside host gestures; draws nothing itself.
*/
class QuarelPanel::Control : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    enum Kind
    {
        knob = 0,
        toggle,
        choice,
        choiceToggle,
        channelView,
        screenValue,
        choiceCycle,
        action
    };

    Control (QuarelPanel* panel, juce::RangedAudioParameter* parameter, Kind kind, juce::String partName, int switchValue);
    ~Control() override;

    /** The parameter's index: its value converted, snapped to a legal value and rounded; 0 without parameter. */
    int choiceIndex() const;
    /** The lamp state the painters show. */
    bool isLit() const;
    /** The one path by which the mouse changes the parameter: band frequencies and gains snapped to their steps. */
    void setValueSnapped (float normalised);
    /** 0.5, 1 or 2 dB for gainStep 1-3, else 0 (free). */
    float gainStepDb() const;
    bool isBandGain() const;
    bool isBandFreq() const;

    juce::String actionName;
    std::function<void()> onClick;
    std::function<bool()> litQuery;

    QuarelPanel* const panel;
    juce::RangedAudioParameter* parameter;
    const juce::String parameterId;
    const Kind kind;
    const juce::String partName;
    const int switchValue;
    const int band;
    bool dragging = false;
    bool moved = false;
    bool hovered = false;
    float dragStartValue = 0.0f;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;

private:
    bool takesValues() const { return kind == knob || kind == screenValue; }
    float normalisedOf (float plainValue) const;
    void setInOneGesture (float normalised);
    int rawIndex (const char* parameterId) const;
    void pressByKind();
    float wheelTarget (int direction, bool fine) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
};

/** The frequencies a wheel notch steps through: the band's detents (HW) or every detent in its range (Half). */
std::vector<float> detentsFor (int band, int stepIndex);
}
