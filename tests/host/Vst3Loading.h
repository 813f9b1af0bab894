#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built "QUAREL EQ.vst3" through JUCE's own VST3 hosting, as a DAW does.
namespace vst3loading
{
// The bundle folder, two levels above the binary inside it.
inline juce::String bundlePath()
{
    return juce::File (QUAREL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// The plug-in's own parameters, without the helpers the VST3 wrapper adds (program, MIDI CC).
inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
    {
        const auto name = p->getName (64);
        if (name == "Program" || name.startsWith ("MIDI CC"))
            continue;
        result.add (p);
    }
    return result;
}
}
