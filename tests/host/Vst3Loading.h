#pragma once

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

// Loads the built "QUAREL EQ.vst3" through JUCE's own VST3 hosting, as a DAW does.
namespace vst3loading
{
// The bundle folder, two levels above the binary inside it.
inline juce::String bundlePath()
{
    return juce::File (testpaths::vst3BinaryDir()).getParentDirectory().getParentDirectory().getFullPathName();
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    // Kept mapped when JUCE unloads the module: at exit LeakSanitizer walks every thread's TLS, and a
    // thread that used the plug-in's thread-locals would otherwise point it into unmapped pages.
    static void* const pinned = dlopen (testpaths::vst3Binary(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    juce::ignoreUnused (pinned);

    // Scanned once per process, as a host scans once and then creates instances from what it found.
    static const auto description = []() -> std::unique_ptr<juce::PluginDescription> {
        juce::VST3PluginFormat scanner;
        juce::OwnedArray<juce::PluginDescription> found;
        scanner.findAllTypesForFile (found, bundlePath());
        return found.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription> (*found[0]);
    }();
    if (description == nullptr)
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** JUCE's VST3 wrapper hands a new latency to the host through the message thread: serve that
    thread until the plug-in reports `expected`, giving up after two seconds on a busy machine. */
inline int settledLatency (juce::AudioPluginInstance& plugin, int expected)
{
    for (int waited = 0; waited < 2000 && plugin.getLatencySamples() != expected; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return plugin.getLatencySamples();
}

/** The plug-in's VST3 component, as the host holds it. */
inline Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.component;
}

/** The latency the plug-in's processor reports now, before the host has heard of a change; -1 without one. */
inline int processorLatency (juce::AudioPluginInstance& plugin)
{
    auto* component = componentOf (plugin);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return -1;
    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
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

// One of the plug-in's own parameters by the name the host shows; a test failure when there is none.
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : ownParameters (plugin))
        if (p->getName (64) == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}
}
