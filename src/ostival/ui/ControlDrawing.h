#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    How the faceplate's controls are drawn: filmstrip frames over a background photograph, or vector
    knobs, keys and the pilot lamp over the drawn faceplate. Panel units; message thread.
*/
namespace ostival::ui
{
namespace keyColour
{
    inline const juce::Colour litToggle { 0xffffe7b0 };   // toggles, actions and solo keys
    inline const juce::Colour litSelector { 0xfff6d58a }; // one-of-several keys
    inline const juce::Colour unlit { 0xff1a1b1e };       // and what lit keys fade to when bypassed
    inline const juce::Colour glow { 0xffffc758 };
    inline const juce::Colour pilotLit { 0xffffe7b0 };
    inline const juce::Colour pilotUnlit { 0xff5a3a14 };
    inline const juce::Colour legendLit { 0xff14110c };
    inline const juce::Colour legendUnlit { 0xffe9e1cf };
    inline const juce::Colour legendLampLit { 0xfffff4d8 }; // a lit key's legend once its lamp has dimmed
}

/** A lit key's lamp level at which its legend has fully turned from dark ink to lamp-lit letters. */
inline constexpr float legendTurnedAtPower = 0.2f;

/** The legend colour of a key. Unlit keys read light on dark. A lit key reads dark on its bright face; as
    its lamp dims (bypass) the face goes dark, so the legend turns into lamp-lit letters brighter than an
    unlit key's: the selected position still reads as selected. */
juce::Colour keyLegendColour (bool lit, float powerLevel);
/** The legend's point size in a key of this size: the step of the key's height, made smaller where the
    legend would otherwise run to the key's edges. */
float keyLegendSize (const juce::String& legend, float keyWidth, float keyHeight);
/** The least room between a key legend's letters and either edge of its key face. */
inline constexpr float keyLegendMargin = 3.0f;
inline constexpr float keyLegendTracking = 0.06f;

/** The legend of a key part ("HW", "LINK", "BELL"...); the listen keys read M/S in M/S mode; else empty. */
juce::String switchLegend (bool midSide, const juce::String& partName);

/** A finite value in 0-1; anything else (NaN from a host) is 0. */
float drawableValue (float normalised);
/** The filmstrip frame of a value: value x (frames - 1), ties to even, clamped to the strip. */
int filmstripFrameOf (float normalised, int frames);

/** One frame of a part's filmstrip into its box. Draws nothing and returns false for a missing image,
    a strip shorter than its frame count, or an alpha of 0.002 or less; alpha above 1 draws opaque. */
bool drawFilmstripFrame (juce::Graphics& g, bool highResolution, const juce::String& partName, int frame, float alpha);
/** The same, with the image and the part's layout given. */
bool drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, const juce::var& part, int frame, float alpha);
/** A knob's drop shadow image into the part's shadowBox; false when either is missing. */
bool drawKnobShadow (juce::Graphics& g, const juce::Image& shadow, const juce::var& part);

/** A vector knob: value 0 points lower left (-135 degrees), 1 lower right; gain style is the cream knob. */
void drawKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float value, bool gainStyle, float alpha);
/** The knob's soft drop shadow alone: it never moves, so the drawn faceplate carries it. */
void drawKnobDropShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float alpha);
/** The knob without its drop shadow. */
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius, float value, bool gainStyle, float alpha);
/** The legend size of a key drawn in box (its face is the box less half a unit all round). */
float keyLegendSizeIn (const juce::String& legend, juce::Rectangle<float> box);
/** A key lamp in box, lit or not, with its legend; lit colours fade towards unlit by 1 - powerLevel. The
    legend is set at legendSize, or at keyLegendSizeIn when that is 0 or less. */
void drawKey (juce::Graphics& g, juce::Rectangle<float> box, bool lit, bool toggleStyle, float powerLevel,
              const juce::String& legend, float legendSize = 0.0f);
/** The round pilot lamp centred at (cx, cy). */
void drawPilotLamp (juce::Graphics& g, float cx, float cy, bool lit, float powerLevel);
}
