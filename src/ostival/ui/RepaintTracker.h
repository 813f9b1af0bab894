#pragma once

#include "QuarelPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace ostival::ui
{
/**
    Remembers how the panel looked when it was last repainted, so that a tick or an input repaints only
    what changed: the screen when its curve, spectrum, meters, texts or brightness move, a control when
    its value, lamp, hover, drag or learn mark does. An editor left open with nothing moving then paints
    nothing. Everything is sized at construction: a check allocates nothing. Message thread.
*/
class RepaintTracker
{
public:
    /** Made once the panel's controls exist; takes the panel's present look as the one shown. */
    explicit RepaintTracker (QuarelPanel& panel);

    /** Repaints the areas whose look differs from the last check, and remembers the new look. */
    void repaintChanges();

    /** Where the screen draws, and where a control's look reaches (its bounds, mark, CC text and value bubble). */
    const juce::Rectangle<int>& screenArea() const noexcept { return screen; }
    const juce::Rectangle<int>& controlArea (size_t index) const noexcept { return controlAreas[index]; }

private:
    struct ControlLook
    {
        const juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
        float lampLevel = 0.0f;
        int learnFrame = -1; // the frame of the armed control's pulsing mark
        bool lit = false, hovered = false, moved = false, midSide = false;

        bool operator== (const ControlLook& other) const noexcept;
        bool operator!= (const ControlLook& other) const noexcept { return ! (*this == other); }
    };

    struct ScreenLook
    {
        float powerLevel = 0.0f;
        int spectrumRevision = 0;
        float meters[4] {};
        int latencySamples = 0;
        double sampleRate = 0.0;
        int matchMode = 0, referenceFrames = 0, sourceFrames = 0;
        bool matchBusy = false, referenceLoaded = false, channelViewB = false;
        int referenceRevision = 0;
        int selectedBand = -1;

        bool operator== (const ScreenLook& other) const noexcept;
        bool operator!= (const ScreenLook& other) const noexcept { return ! (*this == other); }
    };

    ControlLook lookOf (const QuarelPanel::Control& control) const;
    ScreenLook screenLook() const;
    /** True when any parameter moved since the last check: the curve, markers and readouts follow them. */
    bool parametersMoved();

    QuarelPanel& panel;
    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    // The lamps' legends follow M/S; read on every check, where a look-up by name would allocate.
    const std::atomic<float>* const modeRaw;
    std::vector<float> parameterValues;
    std::vector<juce::Rectangle<int>> controlAreas;
    std::vector<ControlLook> controlLooks;
    juce::Rectangle<int> screen;
    ScreenLook shownScreen;
};
}
