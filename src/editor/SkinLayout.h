#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The faceplate layout document: every rectangle, point and radius of the panel in its base space of
    1100 x 630 units. Rectangles are [left, top, right, bottom], points [x, y]. Message thread.
*/

/** Parses the document into the process-wide layout (the embedded resource, else the built-in copy). */
void loadSkinLayout();
/** The parsed layout, parsed on the first call. */
const juce::var& skinLayout();
/** The named part of the parsed layout; void for an unknown name. */
juce::var skinPart (const juce::String& partName);
/** The named part of a given layout. */
juce::var skinPartOf (const juce::var& layout, const juce::String& partName);

/** The text the layout is parsed from: the resource's bytes when found (empty for size 0), else the built-in copy. */
juce::String skinLayoutText (const char* resourceBytes, int resourceSize);
/** The compact copy compiled into the program, used when the resource is missing. */
const char* builtInSkinLayout();

/** (element 0, element 1); (0, 0) for anything but an array of two or more values. */
juce::Point<float> jsonPoint (const juce::var& value);
/** [left, top, right, bottom] as x, y, width, height; empty for anything but an array of four or more values. */
juce::Rectangle<float> jsonRect (const juce::var& value);
