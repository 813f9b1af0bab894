/*
 * Keeps each continuous parameter's normalised value next to its plain value in a state tree. On
 * restore, it reapplies that value only where the plain value still converts to it. write runs
 * while a state is being built. apply runs after the plain values are in force and removes the
 * stored property from every child that had it, so the property never outlives one restore.
 */
#include "ExactParameterValues.h"

#include <cmath>

namespace ostival
{
namespace
{
    juce::ValueTree paramChild (const juce::ValueTree& state, const juce::RangedAudioParameter& parameter)
    {
        return state.getChildWithProperty ("id", parameter.paramID);
    }

    template <typename Visit>
    void forEachContinuous (juce::AudioProcessor& processor, Visit&& visit)
    {
        for (auto* p : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ExactParameterValues::isContinuous (*parameter))
                    visit (*parameter);
    }
}

const juce::Identifier ExactParameterValues::property { "norm" };

void ExactParameterValues::write (juce::ValueTree& state, juce::AudioProcessor& processor)
{
    forEachContinuous (processor, [&] (juce::RangedAudioParameter& parameter) {
        auto child = paramChild (state, parameter);
        if (child.isValid())
            child.setProperty (property, (double) parameter.getValue(), nullptr);
    });
}

void ExactParameterValues::apply (juce::ValueTree& state, juce::AudioProcessor& processor)
{
    forEachContinuous (processor, [&] (juce::RangedAudioParameter& parameter) {
        auto child = paramChild (state, parameter);
        if (! child.hasProperty (property))
            return;
        // The property is removed before any check, so an exact value that gets rejected below is
        // dropped as well.
        const auto exact = (float) (double) child[property];
        child.removeProperty (property, nullptr);
        if (! child.hasProperty ("value"))
            return;
        // Read as float, the precision the parameter holds, so the comparison with the converted
        // plain value uses the same rounding.
        const auto plain = (float) (double) child["value"];
        // A plain value edited since (by hand or by another program) wins over the exact one.
        if (! (exact >= 0.0f && exact <= 1.0f) || ! std::isfinite (plain)
            || std::abs (parameter.convertTo0to1 (plain) - exact) > 1.0e-6f)
            return;

        // Notifies the host only on a real difference, so a value already in place produces no
        // change message.
        if (parameter.getValue() != exact)
            parameter.setValueNotifyingHost (exact);
    });
}
}
