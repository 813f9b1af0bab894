#include <gtest/gtest.h>

#include "ManualFigures.h"
#include "../unit/ProcessorRig.h"
#include "TestPaths.h"

#include <cmath>
#include <map>
#include <vector>

// The manual quotes, for LINEAR's low end, the level of the linear-phase kernel beside the natural design's
// (figures.txt, written by quarel-manual-shots from the FIR builder). Here each quoted setting is played through
// the real processor as a stepped sine, and the level it plays must be the quoted one within half a decibel.
namespace
{
struct LowEndCase
{
    juce::String key;
    float freq = 0.0f, bw = 0.0f, gain = 0.0f;
    int hpf = 0;
    double atHz = 0.0;
    double natural = 0.0, linear = 0.0;
};

std::vector<LowEndCase> quotedCases()
{
    auto figures = manualFigures();
    std::vector<LowEndCase> cases;
    for (const auto& [name, fields] : quotedSettings (figures, "lowend-", 5))
    {
        if (figures.count (name + "-natural") == 0 || figures.count (name + "-linear") == 0)
            continue;
        cases.push_back ({ name, fields[0].getFloatValue(), fields[1].getFloatValue(), fields[2].getFloatValue(),
                           fields[3].getIntValue(), fields[4].getDoubleValue(),
                           figures[name + "-natural"].getDoubleValue(), figures[name + "-linear"].getDoubleValue() });
    }
    return cases;
}

/** The level in dB at which the processor plays a sine at the case's frequency, once it has settled: DRIVE 0,
    IRON CLEAN, only channel A's LOW band in as a bell, prepared in the phase and oversampling asked for. */
double playedDb (const LowEndCase& c, double rate, bool linear, int os)
{
    ProcessorRig rig (rate);
    rig.setNeutral();
    rig.set ("autoGain", 0.0f);
    for (int band = 1; band < 4; ++band)
        rig.set ("a" + juce::String (band + 1) + "On", 0.0f);
    rig.setBand (0, 0, c.gain, c.freq, c.bw);
    rig.set ("hpfA", (float) c.hpf);
    rig.set ("phase", linear ? 1.0f : 0.0f);
    rig.set ("os", (float) os);
    rig.processor.prepareToPlay (rate, rig.maximumBlock);   // starts on the kernel of these settings

    constexpr float amplitude = 0.25f;
    const int total = (int) (4.0 * rate);
    const auto out = rig.run (signals::sine (rate, c.atHz, total, amplitude), rig.maximumBlock);

    // Whole periods over the last second, by correlation with the tone.
    const int periods = juce::jmax (1, (int) std::floor (c.atHz));
    const int length = (int) std::lround (periods * rate / c.atHz);
    double re = 0.0, im = 0.0;
    for (int i = total - length; i < total; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * c.atHz * i / rate;
        re += out.getSample (0, i) * std::cos (phase);
        im += out.getSample (0, i) * std::sin (phase);
    }
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / length / amplitude);
}
}

TEST (ManualLowEndFigures, QuotedLevelsAreWhatTheProcessorPlays)
{
    const auto cases = quotedCases();
    ASSERT_GE (cases.size(), 4u) << "figures.txt holds no low-end figures: " << testpaths::manualFigures();

    // The figures are for 48 kHz; 96 kHz runs the same kernel (the same design rate and length). At every
    // oversampling choice. At 44.1 kHz the kernel is longer in time: LINEAR comes no further from NATURAL.
    for (const auto& c : cases)
        for (const int os : { 0, 1, 2 })
        {
            SCOPED_TRACE (c.key + ", OS " + juce::String (os));
            EXPECT_NEAR (playedDb (c, 48000.0, false, os), c.natural, 0.5);
            for (const double rate : { 48000.0, 96000.0 })
                EXPECT_NEAR (playedDb (c, rate, true, os), c.linear, 0.5) << rate << " Hz";
            const auto at44 = playedDb (c, 44100.0, true, os);
            EXPECT_LE (std::abs (at44 - c.natural), std::abs (c.linear - c.natural) + 0.5) << "44.1 kHz: " << at44;
        }
}
