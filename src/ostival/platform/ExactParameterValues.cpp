#include "ExactParameterValues.h"

#include <cmath>

namespace ostival
{
namespace
{
    // The conversions are off by a few units in the last place; this many on each side always suffices.
    constexpr int searchSteps = 64;

    juce::ValueTree paramChild (const juce::ValueTree& state, const juce::RangedAudioParameter& parameter)
    {
        return state.getChildWithProperty ("id", parameter.paramID);
    }

    float readBack (const juce::RangedAudioParameter& parameter, float setting) noexcept
    {
        return parameter.convertTo0to1 (parameter.convertFrom0to1 (setting));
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
        const auto exact = (float) (double) child[property];
        child.removeProperty (property, nullptr);
        if (! child.hasProperty ("value"))
            return;
        const auto plain = (float) (double) child["value"];
        // A plain value edited since (by hand or by another program) wins over the exact one.
        if (! (exact >= 0.0f && exact <= 1.0f) || ! std::isfinite (plain)
            || std::abs (parameter.convertTo0to1 (plain) - exact) > 1.0e-6f)
            return;

        if (parameter.getValue() != exact)
            parameter.setValueNotifyingHost (settingFor (parameter, exact));
    });
}

float ExactParameterValues::settingFor (const juce::RangedAudioParameter& parameter, float normalised) noexcept
{
    float best = normalised;
    float bestError = std::abs (readBack (parameter, normalised) - normalised);
    float below = normalised, above = normalised;

    for (int step = 0; step < searchSteps && bestError > 0.0f; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
        for (float candidate : { below, above })
        {
            const float error = std::abs (readBack (parameter, candidate) - normalised);
            if (error < bestError)
            {
                best = candidate;
                bestError = error;
            }
        }
    }
    return best;
}
}
