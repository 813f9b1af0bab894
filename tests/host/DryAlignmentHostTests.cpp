#include "Vst3Loading.h"

#include <cmath>
#include <iomanip>
#include <iostream>

// DELTA and a 50 % MIX with the EQ doing nothing, measured with stepped sines through the built
// VST3 as a host plays it: in either phase DELTA is silent and the blend is flat, at every rate and
// oversampling choice, since the dry side lines up with the processed signal in phase.
namespace
{
constexpr int blockSize = 512;
constexpr float level = 0.125893f; // -18 dBFS

struct PlayedSetup
{
    const char* phase;
    double rate;
    const char* os;
};

std::unique_ptr<juce::AudioPluginInstance> pluginFor (const PlayedSetup& s, const char* delta, const char* mix)
{
    auto plugin = vst3loading::loadPlugin (s.rate, blockSize);
    if (plugin == nullptr)
        return nullptr;
    const std::pair<const char*, const char*> values[] = { { "Drive", "0" }, { "Iron", "Clean" }, { "Oversampling", s.os }, { "Phase", s.phase },
                                                          { "Delta", delta },  { "Mix", mix } };
    for (auto* p : vst3loading::ownParameters (*plugin))
    {
        const auto name = p->getName (64);
        for (const auto& [id, text] : values)
            if (name == id)
                p->setValue (p->getValueForText (text));
        if (name.endsWith (" In") && name != "EQ In")
            p->setValue (0.0f); // every band out
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    plugin->prepareToPlay (s.rate, blockSize);
    return plugin;
}

// Level in dB of the output relative to the input sine at hz, once the plug-in has settled on it.
double gainAt (juce::AudioPluginInstance& plugin, double rate, double hz)
{
    const int total = (int) rate, measured = (int) (0.2 * rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double c = 0.0, s = 0.0, cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
    for (int start = 0; start < total; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (start + i) / rate));
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            if (start + i < total - measured)
                continue;
            // Least-squares fit of a sine and a cosine at hz: exact without whole cycles.
            const double phase = 2.0 * juce::MathConstants<double>::pi * hz * (start + i) / rate;
            c = std::cos (phase);
            s = std::sin (phase);
            const double x = buffer.getSample (0, i);
            cc += c * c, ss += s * s, cs += c * s, xc += x * c, xs += x * s;
        }
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return 20.0 * std::log10 (juce::jmax (std::hypot (a, b), 1.0e-15) / level);
}

TEST (DryAlignmentThroughVst3, DeltaIsSilentAndHalfMixIsFlatWithTheEqDoingNothing)
{
    const PlayedSetup setups[] = { { "Natural", 44100.0, "1x" }, { "Natural", 44100.0, "4x" }, { "Natural", 48000.0, "1x" }, { "Natural", 48000.0, "2x" },
                             { "Natural", 96000.0, "1x" }, { "Natural", 96000.0, "4x" }, { "Linear", 44100.0, "1x" },  { "Linear", 44100.0, "4x" },
                             { "Linear", 48000.0, "1x" },  { "Linear", 48000.0, "2x" },  { "Linear", 96000.0, "1x" },  { "Linear", 96000.0, "4x" } };
    for (const auto& s : setups)
    {
        SCOPED_TRACE (testing::Message() << s.phase << " " << s.rate << " Hz, " << s.os);
        auto delta = pluginFor (s, "On", "100");
        auto halfMix = pluginFor (s, "Off", "50");
        ASSERT_TRUE (delta != nullptr && halfMix != nullptr);

        const double deltaHz[] = { 1000.0, 10000.0, 19000.0 }, mixHz[] = { 10000.0, 15000.0, 19000.0 };
        double deltaDb[3], mixDb[3];
        for (int k = 0; k < 3; ++k)
        {
            deltaDb[k] = gainAt (*delta, s.rate, deltaHz[k]);
            mixDb[k] = gainAt (*halfMix, s.rate, mixHz[k]);
        }
        std::cout << std::fixed << std::setprecision (1) << "[figures] " << s.phase << " " << s.rate / 1000.0 << " kHz, " << s.os
                  << ": DELTA at 1 / 10 / 19 kHz " << deltaDb[0] << " / " << deltaDb[1] << " / " << deltaDb[2] << " dB; MIX 50 % at 10 / 15 / 19 kHz "
                  << std::setprecision (3) << mixDb[0] << " / " << mixDb[1] << " / " << mixDb[2] << " dB\n";
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_LE (deltaDb[k], -90.0) << deltaHz[k] << " Hz";
            EXPECT_NEAR (mixDb[k], 0.0, 0.05) << mixHz[k] << " Hz";
        }
        delta->releaseResources();
        halfMix->releaseResources();
    }
}
}
