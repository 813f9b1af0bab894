#pragma once

#include "ClapAbi.h"
#include "ParamBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarel::clap
{
/**
    Runs one CLAP process call through the processor: copies the host's input into a buffer of its
    own, applies parameter events at their time (a block is split at an event at least
    `minSplit` samples in), hands MIDI to the processor and copies the result out. Everything it
    needs is sized in prepare; run allocates nothing and takes no lock of its own.
*/
class BlockRunner
{
public:
    void prepare (int maximumBlock, int inputChannels, int outputChannels);

    clap_process_status run (juce::AudioProcessor& processor, const clap_process_t& process, ParamBridge& params) noexcept;

    static constexpr int minSplit = 32;
    static constexpr int midiCapacityBytes = 16384;

private:
    struct Cursor
    {
        const clap_input_events_t* events = nullptr;
        uint32_t next = 0;
        uint32_t count = 0;
    };

    int takeEvents (Cursor& cursor, int start, int end, int frames, ParamBridge& params) noexcept;
    void addMidi (const clap_event_midi_t& event, int offset) noexcept;
    void readInput (const clap_process_t& process, int start, int length) noexcept;
    void writeOutput (const clap_process_t& process, int start, int length) noexcept;
    void processChunk (juce::AudioProcessor& processor, int length) noexcept;
    static int midiLength (std::uint8_t status) noexcept;

    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    int midiBytes = 0;
    int maxBlock = 0;
    int numInputs = 0;
    int numOutputs = 0;
};
}
