#include "ParameterLayout.h"

#include "ExactFloatParameter.h"

#include <cmath>

namespace quarel
{
const juce::StringArray bandNames { "Low", "Warmth", "Presence", "Air" };

namespace
{
    // llrint (10^d × v) with v widened to double first, halves to the even neighbour.
    juce::int64 scaled (float v, int decimals)
    {
        return (juce::int64) std::llrint (std::pow (10.0, (double) decimals) * (double) v);
    }

    const juce::StringArray hpfChoices { "Off", "12 Hz", "16 Hz", "22 Hz", "39 Hz", "68 Hz", "120 Hz", "220 Hz" };
    const juce::StringArray lpfChoices { "Off", "40 kHz", "27 kHz", "18 kHz", "12 kHz", "9 kHz", "7.5 kHz", "6 kHz" };

    juce::NormalisableRange<float> linear (float start, float end)
    {
        return { start, end, 0.0f, 1.0f };
    }

    float detentDistance (float detent, float hz)
    {
        return std::abs (std::log (detent / hz));
    }
}

juce::String bandParamId (int channel, int bandIndex, int kind)
{
    return juce::String (channel == 0 ? "a" : "b") + juce::String (bandIndex + 1) + ParamIds::bandKindIds[kind];
}

juce::String formatFixed (juce::int64 value, int decimals, bool showPlus)
{
    const auto m = value < 0 ? -(juce::uint64) value : (juce::uint64) value;
    juce::String body;

    if (decimals > 0)
    {
        juce::uint64 p = 1;
        for (int i = 0; i < decimals; ++i)
            p *= 10;
        body = juce::String (m / p) + "." + juce::String (m % p).paddedLeft ('0', decimals);
    }
    else
    {
        body = juce::String (m);
    }

    if (value < 0)
        return "-" + body;
    if (showPlus && value != 0)
        return "+" + body;
    return body;
}

std::function<juce::String (float, int)> text (std::function<juce::String (float)> f)
{
    return [f = std::move (f)] (float v, int) { return f (v); };
}

std::function<float (const juce::String&)> number()
{
    return [] (const juce::String& t) { return (float) t.getDoubleValue(); };
}

juce::String hzText (float v)
{
    if (v < 1000.0f)
        return formatFixed (scaled (v, 0), 0, false) + " Hz";

    // Divide in double so that e.g. 1015 Hz reads 1.01 kHz, as every other scaled text does.
    return formatFixed ((juce::int64) std::llrint (100.0 * ((double) v / 1000.0)), 2, false) + " kHz";
}

namespace
{
    bool isWholeNumber (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789");
    }

    /** The faceplate's notation, where the "k" stands for the decimal point: 1k5 is 1.5 kHz, 8K2 8.2 kHz.
        Empty when the text is not written that way (no digits after the "k", or decimals before it). */
    juce::String kiloNotationNumber (const juce::String& lower)
    {
        const auto k = lower.indexOfChar ('k');
        const auto whole = lower.substring (0, k).trim();
        const auto decimals = lower.substring (k + 1).initialSectionContainingOnly ("0123456789");
        return k >= 0 && decimals.isNotEmpty() && isWholeNumber (whole) ? whole + "." + decimals : juce::String();
    }

    // The choice that a text names, by its name (any case) or by the frequency of its corner in any of
    // the frequency notations (the faceplate's 7K5 and 39 as well as 7.5 kHz); -1, which reads as Off,
    // when it names none.
    std::function<int (const juce::String&)> cornerChoiceParse (juce::StringArray choices, const float (&corners)[8])
    {
        return [choices, &corners] (const juce::String& text)
        {
            if (const auto named = choices.indexOf (text.trim(), true); named >= 0)
                return named;
            const auto hz = parseHz (text);
            for (int i = 1; i < (int) std::size (corners); ++i)
                if (std::abs (hz - corners[i]) <= corners[i] * 1.0e-4f)
                    return i;
            return -1;
        };
    }

    juce::AudioParameterChoiceAttributes cornerAttr (const juce::StringArray& choices, const float (&corners)[8])
    {
        return juce::AudioParameterChoiceAttributes().withValueFromStringFunction (cornerChoiceParse (choices, corners));
    }
}

float parseHz (const juce::String& t)
{
    const auto lower = t.trim().toLowerCase();
    if (const auto number = kiloNotationNumber (lower); number.isNotEmpty())
        return (float) (number.getDoubleValue() * 1000.0);
    auto hz = (float) lower.getDoubleValue();
    if (lower.containsChar ('k'))
        hz *= 1000.0f;
    return hz;
}

juce::AudioParameterFloatAttributes signedOne (const char* unit)
{
    const juce::String unitText (unit);
    return juce::AudioParameterFloatAttributes()
        .withLabel (unitText)
        .withStringFromValueFunction (text ([unitText] (float v) { return formatFixed (scaled (v, 1), 1, true) + " " + unitText; }))
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes plainOne()
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction (text ([] (float v) { return formatFixed (scaled (v, 1), 1, false); }))
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes percentAttr()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction (text ([] (float v) { return formatFixed (scaled (v, 0), 0, false) + " %"; }))
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes hzAttr()
{
    return juce::AudioParameterFloatAttributes()
        .withLabel ("Hz")
        .withStringFromValueFunction (text (hzText))
        .withValueFromStringFunction (parseHz);
}

juce::NormalisableRange<float> freqRange (int bandIndex)
{
    const float s = kFreqDetents[bandIndex][0];
    const float e = kFreqDetents[bandIndex][10];

    return juce::NormalisableRange<float> (
        s, e,
        [] (float start, float end, float p) { return start * std::pow (end / start, p); },
        [] (float start, float end, float v) { return std::log (v / start) / std::log (end / start); },
        [] (float start, float end, float v) { return v < start ? start : std::min (end, v); });
}

float snapFrequency (int bandIndex, float hz, int step)
{
    if (step == 2)
        return hz;

    const auto& own = kFreqDetents[bandIndex];
    float best = own[0];

    if (step == 0)
    {
        for (int i = 1; i < 11; ++i)
            if (detentDistance (own[i], hz) < detentDistance (best, hz))
                best = own[i];
        return best;
    }

    const float lo = own[0], hi = own[10];
    for (const auto& row : kFreqDetents)
        for (float d : row)
            if (d >= lo && d <= hi && detentDistance (d, hz) < detentDistance (best, hz))
                best = d;
    return best;
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                         const juce::StringArray& choices, int defaultIndex,
                                                         const juce::AudioParameterChoiceAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> floatParam (const juce::String& id, const juce::String& name,
                                                       juce::NormalisableRange<float> range, float defaultValue,
                                                       const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<ExactFloatParameter> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    static const char* kindNames[ParamIds::numBandKinds] = { "In", "Shelf", "Gain", "Bandwidth", "Freq" };

    for (int ch = 0; ch < ParamIds::numChannels; ++ch)
    {
        for (int b = 0; b < ParamIds::numBands; ++b)
        {
            const auto prefix = juce::String (ch == 0 ? "A " : "B ") + bandNames[b] + " ";
            auto id = [&] (int kind) { return bandParamId (ch, b, kind); };
            auto name = [&] (int kind) { return prefix + kindNames[kind]; };

            layout.add (boolParam (id (ParamIds::kindOn), name (ParamIds::kindOn), true));
            layout.add (boolParam (id (ParamIds::kindShelf), name (ParamIds::kindShelf), kDefaultShelf[b]));
            layout.add (floatParam (id (ParamIds::kindGain), name (ParamIds::kindGain), linear (-20.0f, 20.0f), 0.0f, signedOne ("dB")));
            layout.add (floatParam (id (ParamIds::kindBw), name (ParamIds::kindBw), linear (0.0f, 10.0f), 5.0f, plainOne()));
            layout.add (floatParam (id (ParamIds::kindFreq), name (ParamIds::kindFreq), freqRange (b),
                                    kFreqDetents[b][kDefaultDetents[b]], hzAttr()));
        }
    }

    layout.add (choiceParam (ParamIds::hpfA, "A HPF", hpfChoices, 0, cornerAttr (hpfChoices, kHpfCorners)));
    layout.add (choiceParam (ParamIds::lpfA, "A LPF", lpfChoices, 0, cornerAttr (lpfChoices, kLpfCorners)));
    layout.add (choiceParam (ParamIds::hpfB, "B HPF", hpfChoices, 0, cornerAttr (hpfChoices, kHpfCorners)));
    layout.add (choiceParam (ParamIds::lpfB, "B LPF", lpfChoices, 0, cornerAttr (lpfChoices, kLpfCorners)));
    layout.add (choiceParam (ParamIds::mode, "Channel Mode", { "Link", "L/R", "M/S" }, 0));
    layout.add (boolParam (ParamIds::eqIn, "EQ In", true));
    layout.add (boolParam (ParamIds::bypass, "Bypass", false));
    layout.add (floatParam (ParamIds::drive, "Drive", linear (0.0f, 10.0f), 3.0f, plainOne()));
    layout.add (floatParam (ParamIds::level, "Level", linear (-12.0f, 12.0f), 0.0f, signedOne ("dB")));
    layout.add (choiceParam (ParamIds::iron, "Iron", { "Clean", "Iron", "Hot" }, 1));
    layout.add (boolParam (ParamIds::autoGain, "Auto Gain", false));
    layout.add (boolParam (ParamIds::delta, "Delta", false));
    layout.add (floatParam (ParamIds::mix, "Mix", linear (0.0f, 100.0f), 100.0f, percentAttr()));
    layout.add (choiceParam (ParamIds::step, "Freq Step", { "HW", "Half", "Free" }, 0));
    layout.add (choiceParam (ParamIds::gainStep, "Gain Step", { "Free", "0.5 dB", "1 dB", "2 dB" }, 0));
    layout.add (choiceParam (ParamIds::phase, "Phase", { "Natural", "Linear" }, 0));
    layout.add (boolParam (ParamIds::trueGain, "True Gain", false));
    layout.add (choiceParam (ParamIds::solo, "Band Solo", { "Off", "1", "2", "3", "4" }, 0));
    layout.add (choiceParam (ParamIds::listen, "Listen", { "Off", "A", "B" }, 0));
    layout.add (floatParam (ParamIds::matchAmt, "Match Amount", linear (0.0f, 100.0f), 100.0f, percentAttr()));
    layout.add (choiceParam (ParamIds::os, "Oversampling", { "1x", "2x", "4x" }, 0));

    return layout;
}
}
