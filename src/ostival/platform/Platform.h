#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ostival
{
/**
    Per-instance state manager: the per-block hook, the state-change fade, the host state and
    host programs. This frame keeps the final interface; the command queue, undo plumbing,
    presets and MIDI learn build on it.
*/
class Platform
{
public:
    Platform (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters, juce::UndoManager& undoManager);
    ~Platform();

    /** Audio thread, first thing in every block. */
    void processBlockHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    /** Audio thread, after the engine: applies the state-change fade. */
    void fadeBlock (juce::AudioBuffer<float>& buffer, int latencySamples, double holdMs);

    void saveState (juce::MemoryBlock& destination);
    /** Returns false, leaving every value as it was, when the data is not a state of ours. */
    bool restoreState (const void* data, int sizeInBytes);

    int getNumPrograms() const;
    int getCurrentProgram() const;
    void setCurrentProgram (int index);
    juce::String getProgramName (int index) const;

    /** Raised while the Platform applies a state itself; the processor's A-to-B copy waits for 0. */
    std::atomic<int> applyingCount { 0 };

private:
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    std::atomic<int> currentProgram { 0 };

    JUCE_DECLARE_NON_COPYABLE (Platform)
};
}
