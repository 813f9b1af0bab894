/*
 * Loads the built VST3 through JUCE's hosting classes and checks it as a host would see it: its
 * description, the order, names and default texts of its parameters, which bus layouts it accepts,
 * mono input reaching both outputs, latency per sample rate, state moved into a second instance,
 * malformed state being refused, and finite output for extreme input at any block size. Each test
 * loads its own instances, so no state passes between tests. The one shared piece is
 * expectedParameters, whose order must match the plug-in's parameter order index for index.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

#include "Vst3Loading.h"

namespace
{
using vst3loading::loadPlugin;
using vst3loading::ownParameters;
// Read once at static initialisation; only the description test uses it, scanning the bundle file
// rather than loading an instance.
const juce::String QUAREL_VST3_PATH = vst3loading::bundlePath();

// One row of the expected table: the name a host reads, and the parameter's text at its default
// value.
struct ExpectedParam
{
    juce::String name;
    juce::String defaultText;
};

std::vector<ExpectedParam> expectedParameters()
{
    const char* bands[] = { "Low", "Warmth", "Presence", "Air" };
    const char* defaultFreqs[] = { "100 Hz", "560 Hz", "2.20 kHz", "8.20 kHz" };
    // Indexed like bands, so Shelf reads On by default for Low and Air and Off for Warmth and
    // Presence.
    const bool defaultShelf[] = { true, false, false, true };

    std::vector<ExpectedParam> expected;
    for (const char* channel : { "A ", "B " })
    {
        for (int b = 0; b < 4; ++b)
        {
            const auto prefix = juce::String (channel) + bands[b] + " ";
            expected.push_back ({ prefix + "In", "On" });
            expected.push_back ({ prefix + "Shelf", defaultShelf[b] ? "On" : "Off" });
            expected.push_back ({ prefix + "Gain", "0.0 dB" });
            expected.push_back ({ prefix + "Bandwidth", "5.0" });
            expected.push_back ({ prefix + "Freq", defaultFreqs[b] });
        }
    }

    // The globals follow the 40 band rows in this exact order. Moving one entry, here or in the
    // plug-in, shifts every later index in the order test.
    const ExpectedParam globals[] = {
        { "A HPF", "Off" },       { "A LPF", "Off" },      { "B HPF", "Off" },        { "B LPF", "Off" },
        { "Channel Mode", "Link" }, { "EQ In", "On" },     { "Bypass", "Off" },       { "Drive", "3.0" },
        { "Level", "0.0 dB" },    { "Iron", "Iron" },      { "Auto Gain", "Off" },    { "Delta", "Off" },
        { "Mix", "100 %" },       { "Freq Step", "HW" },   { "Gain Step", "Free" },   { "Phase", "Natural" },
        { "True Gain", "Off" },   { "Band Solo", "Off" },  { "Listen", "Off" },       { "Match Amount", "100 %" },
        { "Oversampling", "1x" },
    };
    expected.insert (expected.end(), std::begin (globals), std::end (globals));
    return expected;
}

TEST (Vst3Host, DescriptionNameAndCategory)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QUAREL_VST3_PATH);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "QUAREL EQ");
    EXPECT_EQ (found[0]->manufacturerName, "Vesk DSP");
    EXPECT_EQ (found[0]->version, "1.0.1");
    EXPECT_EQ (found[0]->category, "Fx|EQ");
    EXPECT_FALSE (found[0]->isInstrument);
}

TEST (Vst3Host, ParametersInOrderWithNamesAndDefaultTexts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto params = ownParameters (*plugin);
    const auto expected = expectedParameters();
    // Both sizes are checked, so a change to either the plug-in or the table fails here rather
    // than as an out-of-range index in the loop below.
    ASSERT_EQ (params.size(), 61);
    ASSERT_EQ (expected.size(), 61u);

    for (int i = 0; i < 61; ++i)
    {
        EXPECT_EQ (params[i]->getName (64), expected[(size_t) i].name) << "index " << i;
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expected[(size_t) i].defaultText) << expected[(size_t) i].name;
    }

    // Bypass is also row 46 of the table (40 band rows plus six globals), and the host's bypass
    // hook must report that same name.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
}

TEST (Vst3Host, BusLayouts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    using CS = juce::AudioChannelSet;
    // Mono in with stereo out is accepted; stereo in with mono out is refused.
    struct Case { CS in, out; bool accepted; };
    const Case cases[] = {
        { CS::mono(), CS::mono(), true },   { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), true }, { CS::stereo(), CS::mono(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Vst3Host, MonoInputReachesBothOutputs)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Eight blocks of 512 at 48 kHz give the filters time to settle. The sine phase runs on across
    // blocks through block * 512 + i, and channel 1 is cleared every block, so any signal on it
    // was written by the plug-in.
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) (block * 512 + i) / 48000.0f));
        plugin->processBlock (buffer, midi);
    }

    // A peak above 0.3 from a 0.5 input allows some change of level but requires the signal on
    // both outputs.
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.3f);
    EXPECT_GT (buffer.getMagnitude (1, 0, 512), 0.3f);
    plugin->releaseResources();
}

TEST (Vst3Host, ReportedLatencyPerSampleRate)
{
    // Natural phase at 1x: the EQ's own 2x oversampler below 88 kHz, nothing above.
    const std::pair<double, int> cases[] = { { 44100.0, 2 }, { 48000.0, 2 }, { 96000.0, 0 }, { 192000.0, 0 } };
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& [rate, latency] : cases)
    {
        // The same instance is prepared and released at each rate in turn, so the reported latency
        // must follow each new prepare: 2 samples at 48 kHz, then 0 at 96 kHz.
        plugin->prepareToPlay (rate, 512);
        EXPECT_EQ (vst3loading::settledLatency (*plugin, latency), latency) << rate;
        plugin->releaseResources();
    }
}

TEST (Vst3Host, StateRoundTripsIntoASecondInstance)
{
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto params = ownParameters (*first);
    for (int i = 0; i < params.size(); ++i)
    {
        if (params[i] == first->getBypassParameter())
            continue;
        // Spreads the values over the range, e.g. i = 7 gives 1.096 and so 0.096. Stepped
        // parameters are snapped to their nearest step, so a 2-step switch with 0.096 gets
        // round(0.096) = 0, which is 0.0.
        auto value = std::fmod (0.137f * (float) (i + 1), 1.0f);
        const int steps = params[i]->getNumSteps();
        if (steps > 1 && steps < 1000)
            value = std::round (value * (float) (steps - 1)) / (float) (steps - 1);
        params[i]->setValueNotifyingHost (value);
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    const auto restored = ownParameters (*second);
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (restored[i]->getValue(), params[i]->getValue(), 1e-5f) << params[i]->getName (64);
}

TEST (Vst3Host, GarbageStateChangesNothing)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto params = ownParameters (*plugin);
    // Index 2 is "A Low Gain" in the table; 0.8 is the value that must survive both bad loads.
    params[2]->setValueNotifyingHost (0.8f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const char garbage[] = "VC2!\xff\xff\xff\x7f<QUAREL";
    // First a malformed blob (sizeof also counts its terminating zero), then only the first half
    // of a real state. Neither may change the value.
    plugin->setStateInformation (garbage, (int) sizeof (garbage));
    plugin->setStateInformation (state.getData(), (int) state.getSize() / 2);
    EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f);
}

TEST (Vst3Host, AnyBlockSizeAndHostileInputStayFinite)
{
    auto plugin = loadPlugin (48000.0, 4096);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 4096);

    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e6f, -1.0e6f };
    juce::MidiBuffer midi;
    for (int blockSize : { 1, 17, 512, 4096 })
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int round = 0; round < 4; ++round)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, round % 2 == 0 ? hostile[(size_t) (i + c + round) % 5] : 0.25f);
            plugin->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << blockSize << " sample " << i;
        }
    }
    plugin->releaseResources();
}
}
