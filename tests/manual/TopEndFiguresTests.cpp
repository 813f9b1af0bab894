#include <gtest/gtest.h>

#include "ManualFigures.h"
#include "../../tools/manual/DeltaTrace.h"
#include "../unit/ProcessorRig.h"
#include "TestPaths.h"

#include <cmath>
#include <map>
#include <vector>

// The manual compares the very top of the band in NATURAL and LINEAR with the EQ doing nothing (figures.txt: the
// output beside the input at 44.1, 48 and 96 kHz, every OS, measured by quarel-manual-shots). Here every level the
// manual quotes is played again through the processor, in other blocks and measured another way, and each of its
// comparisons is held to at every rate and oversampling choice it measured.
namespace
{
struct TopLevel : QuotedLevel
{
    bool linear = false;
};

std::vector<TopLevel> topLevels()
{
    std::vector<TopLevel> levels;
    for (const auto& quoted : quotedLevels ("top-"))
        levels.push_back ({ quoted, quoted.key.startsWith ("top-linear-") });
    return levels;
}

/** The level the processor plays a sine at hz with, beside the sine, in blocks of 128 (DRIVE 0, IRON CLEAN). */
double playedDb (const TopLevel& t)
{
    ProcessorRig rig (t.rate, 128);
    rig.setNeutral();
    rig.set ("autoGain", 0.0f);
    rig.set ("phase", t.linear ? 1.0f : 0.0f);
    rig.set ("os", (float) t.os);
    rig.processor.prepareToPlay (t.rate, rig.maximumBlock);   // starts on the kernel of these settings

    constexpr float amplitude = 0.1f;
    const int total = (int) (1.5 * t.rate);
    const auto out = rig.run (signals::sine (t.rate, t.hz, total, amplitude), rig.maximumBlock);

    // By correlation with the tone over the last half second.
    const int length = (int) (0.5 * t.rate);
    double re = 0.0, im = 0.0;
    for (int i = total - length; i < total; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * t.hz * i / t.rate;
        re += out.getSample (1, i) * std::cos (phase);
        im += out.getSample (1, i) * std::sin (phase);
    }
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / length / amplitude);
}

const TopLevel* find (const std::vector<TopLevel>& levels, double rate, int os, double hz, bool linear)
{
    for (const auto& t : levels)
        if (t.rate == rate && t.os == os && t.hz == hz && t.linear == linear)
            return &t;
    return nullptr;
}

juce::StringArray quotedKeys()
{
    const auto text = juce::File (testpaths::manualSource()).loadFileAsString();
    juce::StringArray keys;
    for (int at = text.indexOf ("{{top-"); at >= 0; at = text.indexOf (at + 2, "{{top-"))
        keys.addIfNotAlreadyThere (text.substring (at + 2, text.indexOf (at, "}}")));
    return keys;
}
}

TEST (ManualTopEndFigures, QuotedLevelsAreWhatTheProcessorPlays)
{
    const auto levels = topLevels();
    const auto quoted = quotedKeys();
    ASSERT_GE (quoted.size(), 10) << "the manual quotes no top-end figures: " << testpaths::manualSource();
    for (const auto& key : quoted)
    {
        SCOPED_TRACE (key);
        const auto it = std::find_if (levels.begin(), levels.end(), [&] (const TopLevel& t) { return t.key == key; });
        ASSERT_NE (it, levels.end()) << "figures.txt has no " << key;
        EXPECT_NEAR (playedDb (*it), it->level, 0.05);
    }
}

TEST (ManualTopEndFigures, TheComparisonsTheManualMakesHoldAtEveryRateAndOversampling)
{
    const auto levels = topLevels();
    ASSERT_GE (levels.size(), 50u) << "figures.txt holds no top-end figures: " << testpaths::manualFigures();

    for (const auto& natural : levels)
    {
        if (natural.linear)
            continue;
        const auto* linear = find (levels, natural.rate, natural.os, natural.hz, true);
        ASSERT_NE (linear, nullptr) << natural.key;
        SCOPED_TRACE (natural.key + " " + juce::String (natural.level, 2) + " dB, LINEAR " + juce::String (linear->level, 2) + " dB");

        if (natural.hz <= 20000.0 || (natural.rate > 88000.0 && natural.hz <= 40000.0))
        {
            // The same curve up to 20 kHz; at 96 kHz nothing lost up to 40 kHz.
            EXPECT_NEAR (natural.level, 0.0, 0.01);
            EXPECT_NEAR (linear->level, 0.0, 0.01);
        }
        else if (natural.rate > 88000.0)
        {
            // At 96 kHz both phases play the same top, nothing lost with OS 1x.
            EXPECT_NEAR (natural.level, linear->level, 0.02);
            if (natural.os == 0)
            {
                EXPECT_NEAR (natural.level, 0.0, 0.01);
            }
        }
        else if (natural.os == 0)
        {
            // OS 1x: NATURAL keeps the top, LINEAR rolls it off in the last kilohertz below half the rate.
            EXPECT_GE (natural.level, -0.1);
            if (natural.hz >= natural.rate / 2.0 - 1100.0)
            {
                EXPECT_LT (linear->level, natural.level - 0.3);
            }
        }
        else
        {
            // OS 2x and 4x: NATURAL loses about as much as LINEAR, at the very top more.
            EXPECT_LE (natural.level, linear->level + 0.1);
            if (natural.hz == 23500.0 || natural.hz == 21500.0)
            {
                EXPECT_LT (natural.level, linear->level - 0.3);
            }
        }
    }
}

// DELTA in NATURAL plays none of the oversampling's top loss: silent where the output is quoted lowest.
TEST (ManualTopEndFigures, NaturalDeltaIsSilentWhereTheOversamplingTakesTheTopOff)
{
    const auto levels = topLevels();
    for (const auto& t : levels)
    {
        if (t.linear || t.os == 0 || t.level > -1.0)
            continue;
        SCOPED_TRACE (t.key + " " + juce::String (t.level, 2) + " dB");
        EXPECT_LE (deltatrace::sineDb (t.rate, t.os, false, t.hz), -90.0);
    }
}
