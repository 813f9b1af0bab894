/*
 * Holds a float parameter as its plain value and the normalised value it was set from, bit-packed
 * into one 64-bit atomic. setValue clamps the value, converts it through the range and stores both
 * halves. get reads the upper half and getValue reads the lower half, so the host reads back the
 * normalised value it set. Text conversion uses the attribute functions, or the fallbacks built in
 * the constructor.
 */
#include "ExactFloatParameter.h"

#include <cstring>

namespace quarel
{
namespace
{
    std::uint32_t bitsOf (float v) noexcept
    {
        std::uint32_t bits;
        // memcpy copies the float's bits into an integer without casting pointers between the two
        // types.
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    float floatOf (std::uint32_t bits) noexcept
    {
        float v;
        std::memcpy (&v, &bits, sizeof (v));
        return v;
    }
}

ExactFloatParameter::ExactFloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                          juce::NormalisableRange<float> normalisableRange, float defaultPlainValue,
                                          const juce::AudioParameterFloatAttributes& attributes)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      range (std::move (normalisableRange)),
      defaultPlain (defaultPlainValue),
      stringFromValue (attributes.getStringFromValueFunction()),
      valueFromString (attributes.getValueFromStringFunction()),
      current (pack (defaultPlainValue, convertTo0to1 (defaultPlainValue)))
{
    // Without a given function, the text is the plain value with 7 decimal places, cut to the
    // requested length when that length is positive.
    if (stringFromValue == nullptr)
        stringFromValue = [] (float v, int length)
        {
            const juce::String text (v, 7);
            return length > 0 ? text.substring (0, length) : text;
        };
    if (valueFromString == nullptr)
        valueFromString = [] (const juce::String& text) { return text.getFloatValue(); };
}

std::uint64_t ExactFloatParameter::pack (float plain, float normalised) noexcept
{
    // The plain value goes in the upper 32 bits and the normalised value in the lower. For
    // example, plain 1.0f (0x3f800000) with normalised 0.5f (0x3f000000) packs as
    // 0x3f8000003f000000.
    return ((std::uint64_t) bitsOf (plain) << 32) | bitsOf (normalised);
}

float ExactFloatParameter::get() const noexcept
{
    return floatOf ((std::uint32_t) (current.load() >> 32));
}

float ExactFloatParameter::getValue() const
{
    return floatOf ((std::uint32_t) current.load());
}

void ExactFloatParameter::setValue (float newValue)
{
    // A value outside [0, 1] (NaN too) is held as the end, or the start, it stands for.
    const float normalised = newValue >= 1.0f ? 1.0f : newValue > 0.0f ? newValue : 0.0f;
    // Both halves come from the same clamped value, so the plain value always matches the stored
    // normalised one.
    current.store (pack (convertFrom0to1 (normalised), normalised));
}

float ExactFloatParameter::getDefaultValue() const
{
    return convertTo0to1 (defaultPlain);
}

int ExactFloatParameter::getNumSteps() const
{
    // The step count comes from the base parameter class, not from the range's interval.
    return juce::AudioProcessorParameterWithID::getNumSteps();
}

juce::String ExactFloatParameter::getText (float normalisedValue, int maximumLength) const
{
    return stringFromValue (convertFrom0to1 (normalisedValue), maximumLength);
}

float ExactFloatParameter::getValueForText (const juce::String& text) const
{
    // Text parses to a plain value first, then maps into 0..1 through the range.
    return convertTo0to1 (valueFromString (text));
}
}
