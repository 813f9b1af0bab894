/*
 * Turns stored preset values into parameter settings and back. storedParameters picks every ranged
 * parameter except the excluded IDs, and all the other functions work on that selection.
 * captureParameters records the current plain values. captureParametersOf fills a complete set
 * from a partial one. countChanges and applyValues compare and set normalised targets derived by
 * valueFor, which falls back to the default and clamps to the range.
 */
#include "ValueRule.h"

#include <cmath>

namespace ostival::presets
{
const juce::StringArray& excludedParameterIds()
{
    // Parameters with these IDs are never captured into a preset nor set when one is applied.
    static const juce::StringArray ids { "bypass", "delta", "solo", "listen", "os", "matchAmt" };
    return ids;
}

bool isExcludedParameter (const juce::String& parameterId)
{
    return excludedParameterIds().contains (parameterId);
}

float valueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values)
{
    const double fallback = parameter.convertFrom0to1 (parameter.getDefaultValue());
    double v = fallback;

    // Only numeric, boolean or string values are read; any other var type keeps the default.
    if (const auto* stored = values.getVarPointer (parameter.getParameterID()))
        if (stored->isDouble() || stored->isInt() || stored->isInt64() || stored->isBool() || stored->isString())
            v = static_cast<double> (*stored);

    // A NaN or infinite value falls back to the default instead of being clamped.
    if (! std::isfinite (v))
        v = fallback;

    const auto& range = parameter.getNormalisableRange();
    // A stored 30 for a range of -18 to 18 gives 18.
    return (float) juce::jlimit ((double) range.start, (double) range.end, v);
}

float targetFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& values)
{
    return parameter.convertTo0to1 (valueFor (parameter, values));
}

bool wouldChange (const juce::RangedAudioParameter& parameter, float target)
{
    // Differences of 1e-6 or less in normalised value count as no change, in both countChanges and
    // applyValues.
    return std::abs (target - parameter.getValue()) > 1e-6f;
}

juce::Array<juce::RangedAudioParameter*> storedParameters (const juce::AudioProcessorValueTreeState& state)
{
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExcludedParameter (ranged->getParameterID()))
                result.add (ranged);
    return result;
}

void captureParameters (const juce::AudioProcessorValueTreeState& state, juce::NamedValueSet& destination)
{
    for (auto* p : storedParameters (state))
        destination.set (p->getParameterID(), (double) p->convertFrom0to1 (p->getValue()));
}

juce::NamedValueSet captureValues (const juce::AudioProcessorValueTreeState& state)
{
    juce::NamedValueSet values;
    captureParameters (state, values);
    return values;
}

void captureParametersOf (const juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source,
                          juce::NamedValueSet& destination)
{
    for (auto* p : storedParameters (state))
        destination.set (p->getParameterID(), (double) valueFor (*p, source));
}

int countChanges (const juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values)
{
    int count = 0;
    for (auto* p : storedParameters (state))
        if (wouldChange (*p, targetFor (*p, values)))
            ++count;
    return count;
}

int applyValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& values)
{
    int count = 0;
    for (auto* p : storedParameters (state))
    {
        const float target = targetFor (*p, values);
        if (! wouldChange (*p, target))
            continue;
        // Each parameter gets its own begin and end gesture around the host notification.
        p->beginChangeGesture();
        p->setValueNotifyingHost (target);
        p->endChangeGesture();
        ++count;
    }
    return count;
}
}
