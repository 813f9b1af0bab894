#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    How stored values (preset files, factory presets, A/B slots, load targets) become parameter values.
    A value set maps parameter IDs to plain values. The excluded parameters are never captured into one
    and never set from one; a parameter counts as changed when its snapped normalised target differs
    from its current value by more than 1e-6.
*/
namespace ostival::presets
{
/** bypass, delta, solo, listen, os and matchAmt. */
const juce::StringArray& excludedParameterIds();
bool isExcludedParameter (const juce::String& parameterId);

/** The stored number when present and finite (number, bool or text), else the default; clamped to the range. */
float valueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values);

/** The normalised value the value set gives a parameter: valueFor, snapped to a legal value. */
float targetFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values);

/** Whether a normalised target differs from the parameter's current value by more than 1e-6. */
bool wouldChange (const juce::RangedAudioParameter& parameter, float target);

/** Each ranged parameter that is not excluded, in the processor's order. */
juce::Array<juce::RangedAudioParameter*> storedParameters (const juce::AudioProcessorValueTreeState& state);

/** Sets ID -> current plain value for every stored parameter. */
void captureParameters (const juce::AudioProcessorValueTreeState& state, juce::NamedValueSet& destination);
juce::NamedValueSet captureValues (const juce::AudioProcessorValueTreeState& state);

/** Sets ID -> valueFor (source) for every stored parameter: the source completed with defaults. */
void captureParametersOf (const juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source,
                          juce::NamedValueSet& destination);

/** How many stored parameters the value set would change. */
int countChanges (const juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values);

/** Sets each parameter the value set changes, one gesture each; returns how many were set. */
int applyValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values);
}
