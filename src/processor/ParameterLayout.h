#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "ParamIds.h"

#include <functional>
#include <memory>

namespace quarel
{
    extern const juce::StringArray bandNames;

    inline constexpr float kFreqDetents[4][11] = {
        { 22.0f, 33.0f, 47.0f, 68.0f, 100.0f, 150.0f, 220.0f, 330.0f, 470.0f, 680.0f, 1000.0f },
        { 82.0f, 120.0f, 180.0f, 270.0f, 390.0f, 560.0f, 820.0f, 1200.0f, 1800.0f, 2700.0f, 3900.0f },
        { 220.0f, 330.0f, 470.0f, 680.0f, 1000.0f, 1500.0f, 2200.0f, 3300.0f, 4700.0f, 6800.0f, 10000.0f },
        { 560.0f, 820.0f, 1200.0f, 1800.0f, 2700.0f, 3900.0f, 5600.0f, 8200.0f, 12000.0f, 16000.0f, 27000.0f },
    };
    inline constexpr int kDefaultDetents[4] = { 4, 5, 6, 7 };
    inline constexpr bool kDefaultShelf[4] = { true, false, false, true };

    inline constexpr float kHpfCorners[8] = { 0.0f, 12.0f, 16.0f, 22.0f, 39.0f, 68.0f, 120.0f, 220.0f };
    inline constexpr float kLpfCorners[8] = { 0.0f, 40000.0f, 27000.0f, 18000.0f, 12000.0f, 9000.0f, 7500.0f, 6000.0f };

    /** Band parameter ID, e.g. bandParamId (1, 3, kindFreq) == "b4Freq". */
    juce::String bandParamId (int channel, int bandIndex, int kind);

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::NormalisableRange<float> freqRange (int bandIndex);

    /** The frequency a band really uses for a knob value under step 0 (HW), 1 (Half) or 2 (Free). */
    float snapFrequency (int bandIndex, float hz, int step);

    juce::String formatFixed (juce::int64 value, int decimals, bool showPlus);

    std::function<juce::String (float, int)> text (std::function<juce::String (float)> f);
    std::function<float (const juce::String&)> number();

    juce::AudioParameterFloatAttributes signedOne (const char* unit);
    juce::AudioParameterFloatAttributes plainOne();
    juce::AudioParameterFloatAttributes percentAttr();
    juce::AudioParameterFloatAttributes hzAttr();

    /** Value to text and text to value of the frequency parameters, shared with the editor. */
    juce::String hzText (float v);
    float parseHz (const juce::String& text);

    std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool defaultValue);
    std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                             const juce::StringArray& choices, int defaultIndex);
    std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                           juce::NormalisableRange<float> range, float defaultValue,
                                                           const juce::AudioParameterFloatAttributes& attributes);
}
