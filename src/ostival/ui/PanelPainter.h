#pragma once

#include "QuarelPanel.h"

/**
    The layers of the panel's paint pass that draw its controls: filmstrip frames over a background
    photograph or vector controls over the drawn faceplate, then the MIDI-learn marks and the value
    bubbles. Panel units; message thread.
*/
namespace ostival::ui
{
/** Knob shadows and frames and lit lamp frames from the skin's filmstrips. */
void drawSkinControls (juce::Graphics& g, const QuarelPanel& panel, bool highResolution);
/** The letters over the two listen lamps of the photograph: L/R, or M/S in M/S mode. */
void drawListenLetters (juce::Graphics& g, const QuarelPanel& panel);
/** Every control as vectors: knobs, keys with legends and the pilot lamp. */
void drawControls (juce::Graphics& g, const QuarelPanel& panel);
/** The pulsing mark of the control armed for MIDI learn and a "CC n" under each mapped knob. */
void drawLearnMarks (juce::Graphics& g, const QuarelPanel& panel);
/** The value of each hovered or dragged knob in a small bubble above it. */
void drawValueBubbles (juce::Graphics& g, const QuarelPanel& panel);
}
