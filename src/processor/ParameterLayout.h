#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "ParamIds.h"
#include "dsp/BandTables.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quarel
{
    extern const juce::StringArray bandNames;

    inline constexpr int kDefaultDetents[4] = { 4, 5, 6, 7 };
    inline constexpr bool kDefaultShelf[4] = { true, false, false, true };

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

    /** Value to text and text to value of the frequency parameters, shared with the editor. parseHz reads
        800, 800 Hz, 1.2k, 1.2 kHz, and the faceplate's 1K5 (1500 Hz) and 27K; a text without a number gives 0. */
    juce::String hzText (float v);
    float parseHz (const juce::String& text);

    /** Further names of choices that a typed text may give, as the faceplate writes them, with the choice's index. */
    using ChoiceLegends = std::vector<std::pair<juce::String, int>>;

    /** A switch; a typed text reads as JUCE reads it (On, Yes, True, a number other than 0), and as the faceplate's
        legends for its two states when given (BELL and SHELF). */
    std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool defaultValue,
                                                         const juce::String& offLegend = {}, const juce::String& onLegend = {});
    /** A choice; a typed text gives the choice it names in any case, by a legend, or by its number with or without
        the unit ("2" for "2 dB"); else `otherwise` decides; a text that names none gives the first choice. */
    std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                             const juce::StringArray& choices, int defaultIndex,
                                                             const ChoiceLegends& legends = {},
                                                             const std::function<int (const juce::String&)>& otherwise = {});
    std::unique_ptr<juce::RangedAudioParameter> floatParam (const juce::String& id, const juce::String& name,
                                                           juce::NormalisableRange<float> range, float defaultValue,
                                                           const juce::AudioParameterFloatAttributes& attributes);
}
