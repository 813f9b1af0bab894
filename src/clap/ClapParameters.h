#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace quarel::clap
{
/**
    The processor's parameters as the host sees them. Ids are the hash of the parameter ID, the same
    numbers the VST3 uses. Continuous parameters travel as their normalised value (0 to 1), stepped
    ones (switches, choices) as their step index, so a host shows whole steps.
*/
class ClapParameters
{
public:
    explicit ClapParameters (juce::AudioProcessor& processor);

    int count() const noexcept { return (int) entries.size(); }
    bool getInfo (int index, clap_param_info_t& info) const;

    /** Index of a parameter id, -1 when it is not one of ours. Never allocates. */
    int indexOf (clap_id id) const noexcept;
    clap_id idAt (int index) const noexcept { return entries[(size_t) index].id; }
    juce::AudioProcessorParameter& parameterAt (int index) const noexcept { return *entries[(size_t) index].parameter; }

    /** The host's value, clamped into range, as the parameter's normalised value; NaN gives -1. */
    float toNormalised (int index, double hostValue) const noexcept;
    double fromNormalised (int index, float normalised) const noexcept;

    double currentValue (int index) const;
    juce::String valueToText (int index, double hostValue, int maxLength) const;
    double textToValue (int index, const juce::String& text) const;

    static clap_id idFor (const juce::String& parameterId) noexcept;

private:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap_id id = CLAP_INVALID_ID;
        int lastStep = 0; // 0 for a continuous parameter, else steps − 1
    };

    static int lastStepOf (const juce::AudioProcessorParameter& parameter);
    static juce::String parameterIdOf (juce::AudioProcessorParameter& parameter);

    const juce::AudioProcessorParameter* bypass = nullptr;
    std::vector<Entry> entries;
    std::vector<std::pair<clap_id, int>> sortedIds;
};
}
