// Host state: any bytes a project file hands to setStateInformation. The processor keeps working,
// every parameter stays inside its range, and what it saves afterwards restores every value it had.
#include "FuzzSupport.h"

#include "processor/QuarelProcessor.h"

#include <cmath>
#include <cstring>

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

std::vector<float> parameterValues (QuarelProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        QUAREL_FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
        values.push_back (value);
    }
    return values;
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
    // The text of a state block, after its magic number and length, up to its NUL.
    if (size > 8)
        quarel::fuzz::checkOurXmlReaderAgreesWithJuces (data + 8, ::strnlen (reinterpret_cast<const char*> (data) + 8, size - 8));

    quarel::fuzz::keepJuceUp();
    static auto& rig = *new StateRig();
    auto& processor = rig.processor;

    // Every input starts from the same state.
    processor.setStateInformation (rig.defaultState.getData(), (int) rig.defaultState.getSize());

    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    const auto restored = parameterValues (processor);
    processOneBlock (processor);

    // The chunk holds plain values as text: back to normalised, a value may move by a rounding step.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    QUAREL_FUZZ_CHECK (saved.getSize() > 0);
    processor.setStateInformation (rig.defaultState.getData(), (int) rig.defaultState.getSize());
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = parameterValues (processor);
    for (size_t i = 0; i < restored.size(); ++i)
        QUAREL_FUZZ_CHECK (std::abs (again[i] - restored[i]) <= 1.0e-5f);

    quarel::fuzz::drainMessagesNowAndThen();
    return 0;
}
