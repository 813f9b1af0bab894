#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostival
{
/**
    A continuous parameter's plain value in the state does not always bring its normalised value
    back bit for bit: the range's conversions round both ways. Hosts compare the values they read
    before a save and after a load to tell whether a project changed, so each PARAM of a continuous
    parameter also carries its exact normalised value, and a restore sets that value wherever it
    still agrees with the plain value beside it (the parameters read back what they were set to).
*/
class ExactParameterValues
{
public:
    /** The PARAM property holding the normalised value. */
    static const juce::Identifier property;

    /** Adds the exact normalised value to the PARAM child of every continuous parameter in state. */
    static void write (juce::ValueTree& state, juce::AudioProcessor& processor);

    /**
        After the plain values are applied: sets each parameter whose exact value agrees with its
        plain value, and takes the exact values out of state (a later save writes them afresh).
    */
    static void apply (juce::ValueTree& state, juce::AudioProcessor& processor);

    static bool isContinuous (const juce::AudioProcessorParameter& parameter) noexcept
    {
        return ! parameter.isDiscrete() && ! parameter.isBoolean();
    }
};
}
