#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace quarel
{
/**
    A continuous parameter that reads back exactly the normalised value it was given. JUCE's float
    parameter keeps only the plain value and converts it back on every read, which can move the value by
    a float step (0.123456791 on Level reads 0.123456798): a host that set a value, saved the project
    and opened it again would read another value than it set and take the project for changed. The plain
    value (what the sound uses), the texts and the steps are those of JUCE's float parameter.
*/
class ExactFloatParameter : public juce::RangedAudioParameter
{
public:
    ExactFloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                         juce::NormalisableRange<float> normalisableRange, float defaultPlainValue,
                         const juce::AudioParameterFloatAttributes& attributes);

    /** The plain value. */
    float get() const noexcept;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    static std::uint64_t pack (float plain, float normalised) noexcept;

    const juce::NormalisableRange<float> range;
    const float defaultPlain;
    std::function<juce::String (float, int)> stringFromValue;
    std::function<float (const juce::String&)> valueFromString;

    // The plain value and the normalised value it was set from, in one atomic: a read never pairs
    // one call's normalised value with another call's plain value.
    std::atomic<std::uint64_t> current;
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "hosts read parameters from their audio thread");
};
}
