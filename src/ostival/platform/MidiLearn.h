#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace ostival
{
/**
    Maps MIDI control changes 0 to 119 (any channel) to parameters and learns such mappings. The audio
    thread records what arrives (handleMidi, lock- and allocation-free); the message thread applies it
    (applyPending). Each parameter listens to at most one controller.
*/
class MidiLearn
{
public:
    struct Mapping
    {
        int cc = -1;
        juce::String paramId;

        bool operator== (const Mapping& other) const { return cc == other.cc && paramId == other.paramId; }
    };

    static constexpr int numControllers = 128;
    /** 120 to 127 are the channel mode messages: never learned, never applied. */
    static constexpr int firstModeController = 120;

    explicit MidiLearn (juce::AudioProcessor& processor);

    /** Tells listeners that the map or the armed parameter changed. */
    juce::ChangeBroadcaster changes;

    /** Audio thread: learns and records the control changes of one block. */
    void handleMidi (const juce::MidiBuffer& buffer) noexcept;
    /** Message thread: applies the recorded values, one gesture per controller; returns how many were set. */
    int applyPending();

    void startLearn (const juce::String& parameterId);
    void cancelLearn();
    juce::String learnTargetId() const;
    /** The controller mapped to the parameter, -1 when none or when the ID names no parameter. */
    int ccFor (const juce::String& parameterId) const;
    void clearMapping (const juce::String& parameterId);
    void clearAll();
    /** Every mapping, controllers ascending. */
    std::vector<Mapping> mappings() const;

    juce::String parameterIdAt (int index) const;
    int indexOfParameter (const juce::String& parameterId) const;

    /** A "MIDI" tree with one "CC" child (cc, param) per mapping. */
    juce::ValueTree saveToTree() const;
    /** Replaces the map by the tree's mappings; an invalid tree leaves it empty. */
    void loadFromTree (const juce::ValueTree& tree);

private:
    void unmapParameter (int index) noexcept;
    void disarmAndUnmapAll() noexcept;

    juce::AudioProcessor& processor;
    std::array<std::atomic<int>, numControllers> ccParameter;
    std::array<std::atomic<float>, numControllers> ccValue;
    std::array<std::atomic<bool>, numControllers> ccPending;
    std::atomic<int> learnTarget { -1 };
    std::atomic<bool> mapChanged { false };

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
}
