#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/**
    The kit's seven embedded faces by index: 0-3 Barlow Condensed regular, semi-bold, bold, black;
    4-6 Barlow regular, semi-bold, bold. Painters pass only these indices.
*/

/** A new typeface from the embedded font file of that exact name, or null. */
juce::Typeface::Ptr typeface (const char* fileName);

/** The shared typeface of a face index; the first use loads all seven. Letters Barlow lacks are drawn from an
    installed font that has them (FallbackTypeface). */
juce::Typeface::Ptr uiTypeface (int face);

/** A face at size points (em size) with tracking ems of extra space after each character. */
juce::Font uiFont (int face, float size, float tracking);

/** text in capitals (text::capitals) as font draws it: a letter whose capital font would draw as a box, with no
    installed font that has it, stays as typed. */
juce::String capitalsIn (const juce::Font& font, const juce::String& text);

/** face (a system face, say) drawing the letters it lacks from an installed font that has them: one shared
    wrapper per face name and style. */
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr face);
}
