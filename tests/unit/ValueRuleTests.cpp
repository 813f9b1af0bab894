/*
 * Tests how parameter values are stored and restored. The tests cover which ids are excluded, how
 * valueFor turns a stored var into a plain value, and how capture, completion, counting and
 * applying behave on a processor's parameter tree. Each test builds its own processor, so no state
 * carries over between tests.
 */
#include <gtest/gtest.h>

#include "ProcessorRig.h"
#include "presets/ValueRule.h"

#include <limits>

namespace presets = ostival::presets;

namespace
{
// The result is dereferenced without a check, so id must name a parameter of p's tree.
juce::RangedAudioParameter& parameter (QuarelProcessor& p, const char* id)
{
    return *p.parameters.getParameter (id);
}

// getDefaultValue is normalised to 0..1, and convertFrom0to1 maps it back to the plain range that
// stored values use.
float plainDefault (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getDefaultValue()); }
}

TEST (ValueRule, ExcludedParametersAreExactIds)
{
    // Matching is exact and case-sensitive, so "Bypass" is not excluded although "bypass" is.
    EXPECT_EQ (presets::excludedParameterIds(), (juce::StringArray { "bypass", "delta", "solo", "listen", "os", "matchAmt" }));
    EXPECT_TRUE (presets::isExcludedParameter ("matchAmt"));
    EXPECT_FALSE (presets::isExcludedParameter ("Bypass"));
    EXPECT_FALSE (presets::isExcludedParameter ("a1Gain"));
}

TEST (ValueRule, ValueForTakesNumbersBoolsAndTextElseTheDefault)
{
    QuarelProcessor processor;
    auto& gain = parameter (processor, "a1Gain");
    auto& on = parameter (processor, "a1On");
    const float gainDefault = plainDefault (gain);
    const auto range = gain.getNormalisableRange();

    struct Case
    {
        const char* name;
        juce::var stored;
        float expected;
    };
    // Out-of-range numbers clamp to the range's end or start rather than falling back to the
    // default. NaN, infinity, arrays and void give the default. Text is trimmed and then parsed as
    // a number.
    const Case cases[] = {
        { "number", -3.5, -3.5f },
        { "int", 4, 4.0f },
        { "text with blanks", " -3.5 ", -3.5f },
        { "above the range", 1000.0, range.end },
        { "below the range", -1000.0, range.start },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), gainDefault },
        { "infinity", std::numeric_limits<double>::infinity(), gainDefault },
        { "an array", juce::var (juce::Array<juce::var> { 1.0 }), gainDefault },
        { "void", juce::var(), gainDefault },
    };
    for (const auto& c : cases)
    {
        juce::NamedValueSet values;
        values.set ("a1Gain", c.stored);
        EXPECT_FLOAT_EQ (presets::valueFor (gain, values), c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ (presets::valueFor (gain, {}), gainDefault) << "absent";

    juce::NamedValueSet flags;
    flags.set ("a1On", true);
    // A bool stored as true reads as 1.0 for a toggle parameter.
    EXPECT_FLOAT_EQ (presets::valueFor (on, flags), 1.0f);
}

TEST (ValueRule, CaptureCountAndApplyLeaveExcludedParametersAlone)
{
    ProcessorRig rig (48000.0);
    auto& processor = rig.processor;
    rig.set ("a2Gain", 5.0f);
    rig.set ("os", 2.0f);

    const auto captured = presets::captureValues (processor.parameters);
    EXPECT_FLOAT_EQ ((float) (double) captured["a2Gain"], 5.0f);
    for (const auto& id : presets::excludedParameterIds())
        EXPECT_FALSE (captured.contains (id)) << id;
    EXPECT_EQ (captured.size(), presets::storedParameters (processor.parameters).size());
    EXPECT_EQ (presets::countChanges (processor.parameters, captured), 0);

    juce::NamedValueSet partial;
    partial.set ("a1Gain", 2.0);
    partial.set ("os", 0.0);
    partial.set ("notAParameter", 1.0);
    juce::NamedValueSet completed;
    // Stored parameters missing from partial are filled with their defaults; "notAParameter" and
    // the excluded "os" are dropped.
    presets::captureParametersOf (processor.parameters, partial, completed);
    EXPECT_EQ (completed.size(), captured.size()) << "completed with defaults, unknown names dropped";
    EXPECT_FLOAT_EQ ((float) (double) completed["a2Gain"], plainDefault (parameter (processor, "a2Gain")));

    // a1Gain set, a2Gain back to its default: two changes, each in a gesture of its own.
    struct GestureCount : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        int begins = 0, ends = 0;
    } gestures;
    // Both calls are counted, so a total of 2 begins shows that countChanges opens no gestures and
    // applyValues opens one per change.
    processor.addListener (&gestures);
    EXPECT_EQ (presets::countChanges (processor.parameters, partial), 2);
    // The count is 2 because a1Gain goes to 2 and a2Gain goes from 5 back to its default. "os"
    // stays unchanged.
    EXPECT_EQ (presets::applyValues (processor.parameters, partial), 2);
    processor.removeListener (&gestures);
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("a1Gain")->convertFrom0to1 (processor.parameters.getParameter ("a1Gain")->getValue()), 2.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("os")->convertFrom0to1 (processor.parameters.getParameter ("os")->getValue()), 2.0f);
    // Once applied, nothing differs, so countChanges and applyValues agree on what counts as a
    // change.
    EXPECT_EQ (presets::countChanges (processor.parameters, partial), 0);
}
