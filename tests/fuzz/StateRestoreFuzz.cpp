// Host state: any bytes a project file hands to setStateInformation. The processor keeps working,
// every parameter stays inside its range, and what it saves afterwards restores to the same state.
#include "FuzzSupport.h"

#include "processor/QuarelProcessor.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct StateRig
{
    StateRig()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        processor.getStateInformation (defaultState);
    }

    QuarelProcessor processor;
    juce::MemoryBlock defaultState;
};

juce::MemoryBlock savedState (QuarelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void processOneBlock (QuarelProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.25f * (float) std::sin (0.03 * i + c));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            QUAREL_FUZZ_CHECK (std::isfinite (buffer.getSample (c, i)));
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    quarel::fuzz::keepJuceUp();
    static auto& rig = *new StateRig();
    auto& processor = rig.processor;

    // Every input starts from the same state.
    processor.setStateInformation (rig.defaultState.getData(), (int) rig.defaultState.getSize());

    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        QUAREL_FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    processOneBlock (processor);

    const auto saved = savedState (processor);
    QUAREL_FUZZ_CHECK (saved.getSize() > 0);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    QUAREL_FUZZ_CHECK (savedState (processor) == saved);

    quarel::fuzz::drainMessagesNowAndThen();
    return 0;
}
