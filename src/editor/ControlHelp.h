#pragma once

#include <juce_core/juce_core.h>

/** label + " · " + text; a null label or text counts as empty. */
juce::String helpLine (const char* label, const char* text);

/** The help line of a parameter ID or panel action key (exact case), or an empty string. */
juce::String controlHelp (const juce::String& key);
