#include "Platform.h"

namespace ostival
{
Platform::Platform (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params, juce::UndoManager& undo)
    : processor (p), parameters (params), undoManager (undo)
{
}

Platform::~Platform() = default;

void Platform::processBlockHook (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool)
{
}

void Platform::fadeBlock (juce::AudioBuffer<float>&, int, double)
{
}

void Platform::saveState (juce::MemoryBlock& destination)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

bool Platform::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return false;

    ++applyingCount;
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    --applyingCount;

    if (juce::MessageManager::existsAndIsCurrentThread())
        undoManager.clearUndoHistory();
    return true;
}

int Platform::getNumPrograms() const { return 1; }

int Platform::getCurrentProgram() const { return currentProgram.load(); }

void Platform::setCurrentProgram (int index)
{
    if (index >= 0 && index < getNumPrograms())
        currentProgram = index;
}

juce::String Platform::getProgramName (int index) const
{
    return index == 0 ? "Init" : juce::String();
}
}
