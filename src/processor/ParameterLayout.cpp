/*
 * Builds the plug-in's whole parameter set and the text conversions each parameter uses in both
 * directions. Float values are shown by rounding to a scaled integer with scaled and printing it
 * with formatFixed, so the digits come from integer arithmetic. Typed text is read back by number
 * or parseHz for floats, and by name, legend and number matching for switches and choices.
 * createParameterLayout adds five parameters per band for each of two channels, then the filters
 * and global controls. freqRange and snapFrequency both work on the band's row of kFreqDetents,
 * whose first and eleventh detents bound the knob.
 */
#include "ParameterLayout.h"

#include "ExactFloatParameter.h"

#include <cmath>

namespace quarel
{
// Index b names band b inside every band parameter name, e.g. "A Low Gain".
const juce::StringArray bandNames { "Low", "Warmth", "Presence", "Air" };

namespace
{
    // llrint (10^d × v) with v widened to double first, halves to the even neighbour.
    juce::int64 scaled (float v, int decimals)
    {
        return (juce::int64) std::llrint (std::pow (10.0, (double) decimals) * (double) v);
    }

    // Index 0 is Off in both lists; these labels are the choice texts, while typed frequencies
    // that name no label are matched against the corner tables by cornerOf.
    const juce::StringArray hpfChoices { "Off", "12 Hz", "16 Hz", "22 Hz", "39 Hz", "68 Hz", "120 Hz", "220 Hz" };
    const juce::StringArray lpfChoices { "Off", "40 kHz", "27 kHz", "18 kHz", "12 kHz", "9 kHz", "7.5 kHz", "6 kHz" };

    juce::NormalisableRange<float> linear (float start, float end)
    {
        // Interval 0 keeps the range continuous and skew 1 keeps it linear.
        return { start, end, 0.0f, 1.0f };
    }

    float detentDistance (float detent, float hz)
    {
        // Distance in natural-log units, symmetric in ratio: 200 Hz and 50 Hz are equally far from
        // a 100 Hz detent (ln 2 each).
        return std::abs (std::log (detent / hz));
    }
}

juce::String bandParamId (int channel, int bandIndex, int kind)
{
    // Channel 0 gives "a" and any other channel "b"; the band number in the ID is one-based, and
    // kind must be a valid index into ParamIds::bandKindIds.
    return juce::String (channel == 0 ? "a" : "b") + juce::String (bandIndex + 1) + ParamIds::bandKindIds[kind];
}

juce::String formatFixed (juce::int64 value, int decimals, bool showPlus)
{
    // Negating in unsigned arithmetic yields the magnitude even for the most negative int64.
    const auto m = value < 0 ? -(juce::uint64) value : (juce::uint64) value;
    juce::String body;

    if (decimals > 0)
    {
        // p is 10^decimals; the quotient is the whole part and the zero-padded remainder the
        // fraction: -1234 with 2 decimals gives "12" and "34", so "-12.34", and 5 with 1 decimal
        // gives "0.5".
        juce::uint64 p = 1;
        for (int i = 0; i < decimals; ++i)
            p *= 10;
        body = juce::String (m / p) + "." + juce::String (m % p).paddedLeft ('0', decimals);
    }
    else
    {
        body = juce::String (m);
    }

    // Zero never carries a sign, so a value that rounds to 0 prints "0.0" even with showPlus.
    if (value < 0)
        return "-" + body;
    if (showPlus && value != 0)
        return "+" + body;
    return body;
}

std::function<juce::String (float, int)> text (std::function<juce::String (float)> f)
{
    // The maximum-length argument is ignored; the wrapped function's full text is returned.
    return [f = std::move (f)] (float v, int) { return f (v); };
}

// Only the leading number is read and any unit after it is ignored, so "-6 dB" reads -6 and text
// without a number reads 0.
std::function<float (const juce::String&)> number()
{
    // The faceplate's scales print a true minus sign (−12).
    return [] (const juce::String& t) { return (float) t.replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-").getDoubleValue(); };
}

juce::String hzText (float v)
{
    // Below 1000 the value prints as whole hertz, e.g. 47.4 as "47 Hz"; from 1000 up it prints kHz
    // with two decimals, e.g. 7500 as "7.50 kHz".
    if (v < 1000.0f)
        return formatFixed (scaled (v, 0), 0, false) + " Hz";

    // Divide in double so that e.g. 1015 Hz reads 1.01 kHz, as every other scaled text does.
    return formatFixed ((juce::int64) std::llrint (100.0 * ((double) v / 1000.0)), 2, false) + " kHz";
}

namespace
{
    bool isWholeNumber (const juce::String& text)
    {
        // One leading sign is allowed; a bare sign or an empty string is not a whole number.
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789");
    }

    /** The faceplate's notation, where the "k" stands for the decimal point: 1k5 is 1.5 kHz, 8K2 8.2 kHz.
        Empty when the text is not written that way (no digits after the "k", or decimals before it). */
    juce::String kiloNotationNumber (const juce::String& lower)
    {
        // parseHz lower-cases first, so an upper-case K is found too. "1k5" gives whole "1" and
        // decimals "5", hence "1.5"; "27k" has no digits after the k and "1.2k" a point before it,
        // so both return empty.
        const auto k = lower.indexOfChar ('k');
        const auto whole = lower.substring (0, k).trim();
        const auto decimals = lower.substring (k + 1).initialSectionContainingOnly ("0123456789");
        return k >= 0 && decimals.isNotEmpty() && isWholeNumber (whole) ? whole + "." + decimals : juce::String();
    }

    // A choice that is a number and a unit ("2 dB", "4x") as that number and the unit; an empty number
    // for any other text.
    std::pair<juce::String, juce::String> numberAndUnit (const juce::String& text)
    {
        // Only the leading run of sign, point and digit characters counts: "4x" gives "4" and "x",
        // "2 dB" gives "2" and "dB", and "Off" gives two empty strings.
        const auto number = text.initialSectionContainingOnly ("+-.0123456789");
        if (! number.containsAnyOf ("0123456789"))
            return {};
        return { number, text.substring (number.length()).trim() };
    }

    // The choice whose number a text gives, with the choice's unit (any case) or without it, as the
    // manual's parameter table writes it ("2" for "2 dB"); -1 when none has that number.
    int numberedChoice (const juce::StringArray& choices, const juce::String& typed)
    {
        const auto [number, unit] = numberAndUnit (typed);
        if (number.isEmpty())
            return -1;
        // A bare number matches a choice label before any cornerOf lookup, so typed "12" gives "12
        // kHz" on the LPF and "12 Hz" on the HPF.
        for (int i = 0; i < choices.size(); ++i)
        {
            const auto [choiceNumber, choiceUnit] = numberAndUnit (choices[i]);
            // Numbers compare by value, so "2.0" picks "2 dB"; a typed unit must equal the
            // choice's unit ignoring case, so "2 Hz" skips it. The first matching choice wins.
            if (choiceNumber.isNotEmpty() && choiceNumber.getDoubleValue() == number.getDoubleValue()
                && (unit.isEmpty() || unit.equalsIgnoreCase (choiceUnit)))
                return i;
        }
        return -1;
    }

    // The filter position whose corner a text gives in any of the frequency notations (the faceplate's
    // 7K5 and 39 as well as 7.5 kHz and 7500); -1 when it gives none.
    std::function<int (const juce::String&)> cornerOf (const float (&corners)[8])
    {
        // The array is captured by reference, so it must outlive every parameter holding this
        // lambda.
        return [&corners] (const juce::String& text)
        {
            const auto hz = parseHz (text);
            // The search starts at 1, so no frequency selects Off; a match needs the parsed hertz
            // within 0.01 % of a corner, e.g. within 0.75 Hz of 7500.
            for (int i = 1; i < (int) std::size (corners); ++i)
                if (std::abs (hz - corners[i]) <= corners[i] * 1.0e-4f)
                    return i;
            return -1;
        };
    }

    // JUCE's own reading of a switch's text (on, yes, true, a number other than 0), for every text but its legends.
    bool juceSwitchReading (const juce::String& text)
    {
        // Built once on first use with no custom conversion, so it reads as JUCE's default; it is
        // asked through the base class, where getValueForText is public.
        static const juce::AudioParameterBool plain { juce::ParameterID { "switch", 1 }, "switch", false };
        // A result of at least 0.5 counts as on.
        return static_cast<const juce::AudioProcessorParameter&> (plain).getValueForText (text) >= 0.5f;
    }

    // The faceplate's keys and screen name the two sides of a channel pair: L/R or M/S for the mode, and for
    // Listen the first (A: L or M) or the second (B: R or S).
    const ChoiceLegends modeLegends { { "L", 1 }, { "R", 1 }, { "Left", 1 }, { "Right", 1 },
                                      { "M", 2 }, { "S", 2 }, { "Mid", 2 },  { "Side", 2 } };
    // The indices are positions in the choice lists given in createParameterLayout, mode's Link,
    // L/R, M/S and Listen's Off, A, B, so index 0 has no legend.
    const ChoiceLegends listenLegends { { "L", 1 }, { "M", 1 }, { "Left", 1 },  { "Mid", 1 },
                                        { "R", 2 }, { "S", 2 }, { "Right", 2 }, { "Side", 2 } };

    // The choice a text names: its name in any case (the faceplate writes them in capitals), a legend,
    // its number; -1, which reads as the first choice, when it names none.
    int namedChoice (const juce::StringArray& choices, const ChoiceLegends& legends, const juce::String& text)
    {
        const auto typed = text.trim();
        // Names are tried before legends and legends before numbers, so a legend can never hide a
        // choice's own name.
        if (const auto named = choices.indexOf (typed, true); named >= 0)
            return named;
        for (const auto& [legend, index] : legends)
            if (typed.equalsIgnoreCase (legend))
                return index;
        return numberedChoice (choices, typed);
    }
}

float parseHz (const juce::String& t)
{
    const auto lower = t.trim().toLowerCase();
    // Without the faceplate notation the leading number is read and any "k" multiplies it by 1000:
    // "1.2 kHz" gives 1200 and "27K" 27000.
    if (const auto number = kiloNotationNumber (lower); number.isNotEmpty())
        return (float) (number.getDoubleValue() * 1000.0);
    auto hz = (float) lower.getDoubleValue();
    if (lower.containsChar ('k'))
        hz *= 1000.0f;
    return hz;
}

juce::AudioParameterFloatAttributes signedOne (const char* unit)
{
    // The unit is held as a String inside the lambda. E.g. 3.25 dB scales to 32.5, which rounds to
    // the even 32 and prints "+3.2 dB"; -0.04 rounds to 0 and prints "0.0 dB" without a sign.
    const juce::String unitText (unit);
    return juce::AudioParameterFloatAttributes()
        .withLabel (unitText)
        .withStringFromValueFunction (text ([unitText] (float v) { return formatFixed (scaled (v, 1), 1, true) + " " + unitText; }))
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes plainOne()
{
    // One decimal with no sign or label, e.g. a bandwidth of 5 prints "5.0".
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction (text ([] (float v) { return formatFixed (scaled (v, 1), 1, false); }))
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes percentAttr()
{
    // Whole percent with halves to even: 98.5 prints "98 %" and 99.5 "100 %".
    return juce::AudioParameterFloatAttributes()
        .withLabel ("%")
        .withStringFromValueFunction (text ([] (float v) { return formatFixed (scaled (v, 0), 0, false) + " %"; }))
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes hzAttr()
{
    // Typed frequencies go through parseHz, so "1K5", "1.5k" and "1500" all give 1500.
    return juce::AudioParameterFloatAttributes()
        .withLabel ("Hz")
        .withStringFromValueFunction (text (hzText))
        .withValueFromStringFunction (parseHz);
}

juce::NormalisableRange<float> freqRange (int bandIndex)
{
    // Position p maps to start·(end/start)^p, so equal knob travel is an equal frequency ratio:
    // with ends 20 and 2000, p 0.5 gives 200. Both ends must be positive for the logarithms;
    // snapping only clamps to the ends.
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
    // Step 2 (Free) uses the knob's value unchanged.
    if (step == 2)
        return hz;

    const auto& own = kFreqDetents[bandIndex];
    float best = own[0];

    if (step == 0)
    {
        // Step 0 takes the nearest of the band's own 11 detents by log distance; on a tie the
        // earlier detent stays, since only a strictly smaller distance replaces it.
        for (int i = 1; i < 11; ++i)
            if (detentDistance (own[i], hz) < detentDistance (best, hz))
                best = own[i];
        return best;
    }

    // Any other step searches every band's detents but keeps only those inside this band's own
    // span, so it can land on another band's detent lying between two of its own.
    const float lo = own[0], hi = own[10];
    for (const auto& row : kFreqDetents)
        for (float d : row)
            if (d >= lo && d <= hi && detentDistance (d, hz) < detentDistance (best, hz))
                best = d;
    return best;
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool defaultValue,
                                                     const juce::String& offLegend, const juce::String& onLegend)
{
    // The on legend wins first, the off legend then forces off, and otherwise JUCE's reading
    // decides: with Bell and Shelf, "bell" reads off and "shelf" on, while "1" or "on" still read
    // on.
    auto attributes = juce::AudioParameterBoolAttributes().withValueFromStringFunction (
        [offLegend, onLegend] (const juce::String& text)
        {
            const auto typed = text.trim();
            if (onLegend.isNotEmpty() && typed.equalsIgnoreCase (onLegend))
                return true;
            return (offLegend.isEmpty() || ! typed.equalsIgnoreCase (offLegend)) && juceSwitchReading (text);
        });
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                         const juce::StringArray& choices, int defaultIndex,
                                                         const ChoiceLegends& legends,
                                                         const std::function<int (const juce::String&)>& otherwise)
{
    auto attributes = juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
        [choices, legends, otherwise] (const juce::String& text)
        {
            const auto named = namedChoice (choices, legends, text);
            // otherwise is asked only when no name, legend or number matches; its result, -1
            // included, is returned as it is.
            return named < 0 && otherwise != nullptr ? otherwise (text) : named;
        });
    // Every parameter made here carries version hint 1 in its ParameterID.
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
    // Indexed by the ParamIds kind constants, so its order must follow theirs; names come out as
    // e.g. "B Air Freq".
    static const char* kindNames[ParamIds::numBandKinds] = { "In", "Shelf", "Gain", "Bandwidth", "Freq" };

    // Band parameters go in channel by channel, band by band, five per band, before the global
    // ones, and the layout keeps this order.
    for (int ch = 0; ch < ParamIds::numChannels; ++ch)
    {
        for (int b = 0; b < ParamIds::numBands; ++b)
        {
            const auto prefix = juce::String (ch == 0 ? "A " : "B ") + bandNames[b] + " ";
            auto id = [&] (int kind) { return bandParamId (ch, b, kind); };
            auto name = [&] (int kind) { return prefix + kindNames[kind]; };

            // The screen shows a band that is out as OUT, and the shape keys read BELL and SHELF.
            layout.add (boolParam (id (ParamIds::kindOn), name (ParamIds::kindOn), true, "Out", "In"));
            // Off reads "Bell" and on "Shelf"; each band's default comes from kDefaultShelf.
            layout.add (boolParam (id (ParamIds::kindShelf), name (ParamIds::kindShelf), kDefaultShelf[b], "Bell", "Shelf"));
            // Gain runs linearly over ±20 dB from 0, bandwidth over 0 to 10 from 5.
            layout.add (floatParam (id (ParamIds::kindGain), name (ParamIds::kindGain), linear (-20.0f, 20.0f), 0.0f, signedOne ("dB")));
            layout.add (floatParam (id (ParamIds::kindBw), name (ParamIds::kindBw), linear (0.0f, 10.0f), 5.0f, plainOne()));
            // The default frequency is the band's detent at index kDefaultDetents[b], e.g. detent
            // 4 for Low.
            layout.add (floatParam (id (ParamIds::kindFreq), name (ParamIds::kindFreq), freqRange (b),
                                    kFreqDetents[b][kDefaultDetents[b]], hzAttr()));
        }
    }

    // Filters default to Off; a text naming no choice by name or number is read by cornerOf as a
    // frequency and compared with the corner table.
    layout.add (choiceParam (ParamIds::hpfA, "A HPF", hpfChoices, 0, {}, cornerOf (kHpfCorners)));
    layout.add (choiceParam (ParamIds::lpfA, "A LPF", lpfChoices, 0, {}, cornerOf (kLpfCorners)));
    layout.add (choiceParam (ParamIds::hpfB, "B HPF", hpfChoices, 0, {}, cornerOf (kHpfCorners)));
    layout.add (choiceParam (ParamIds::lpfB, "B LPF", lpfChoices, 0, {}, cornerOf (kLpfCorners)));
    // Mode defaults to Link and, with Listen, is the only choice given legends.
    layout.add (choiceParam (ParamIds::mode, "Channel Mode", { "Link", "L/R", "M/S" }, 0, modeLegends));
    layout.add (boolParam (ParamIds::eqIn, "EQ In", true));
    layout.add (boolParam (ParamIds::bypass, "Bypass", false));
    layout.add (floatParam (ParamIds::drive, "Drive", linear (0.0f, 10.0f), 3.0f, plainOne()));
    layout.add (floatParam (ParamIds::level, "Level", linear (-12.0f, 12.0f), 0.0f, signedOne ("dB")));
    // Iron defaults to index 1, "Iron".
    layout.add (choiceParam (ParamIds::iron, "Iron", { "Clean", "Iron", "Hot" }, 1));
    layout.add (boolParam (ParamIds::autoGain, "Auto Gain", false));
    layout.add (boolParam (ParamIds::delta, "Delta", false));
    layout.add (floatParam (ParamIds::mix, "Mix", linear (0.0f, 100.0f), 100.0f, percentAttr()));
    // The index is the step value snapFrequency takes: 0 HW, 1 Half, 2 Free.
    layout.add (choiceParam (ParamIds::step, "Freq Step", { "HW", "Half", "Free" }, 0));
    // Typed "0.5", "1" or "2" picks the matching dB step by its number.
    layout.add (choiceParam (ParamIds::gainStep, "Gain Step", { "Free", "0.5 dB", "1 dB", "2 dB" }, 0));
    layout.add (choiceParam (ParamIds::phase, "Phase", { "Natural", "Linear" }, 0));
    layout.add (boolParam (ParamIds::trueGain, "True Gain", false));
    // Typed "3" matches the choice "3" by name before the number search runs.
    layout.add (choiceParam (ParamIds::solo, "Band Solo", { "Off", "1", "2", "3", "4" }, 0));
    layout.add (choiceParam (ParamIds::listen, "Listen", { "Off", "A", "B" }, 0, listenLegends));
    layout.add (floatParam (ParamIds::matchAmt, "Match Amount", linear (0.0f, 100.0f), 100.0f, percentAttr()));
    // Typed "4" picks "4x" by its number.
    layout.add (choiceParam (ParamIds::os, "Oversampling", { "1x", "2x", "4x" }, 0));

    return layout;
}
}
