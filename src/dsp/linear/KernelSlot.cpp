#include "KernelSlot.h"

#include <utility>

namespace quarel
{
juce::AudioBuffer<float> KernelSlot::publish (juce::AudioBuffer<float>&& fresh, bool midSide, int serial)
{
    jassert (! isFull());
    // Whatever the audio thread swapped in last time goes back to the builder, off the audio thread.
    juce::AudioBuffer<float> previous;
    std::swap (previous, kernel);
    std::swap (kernel, fresh);
    kernelMidSide = midSide;
    kernelSerial = serial;
    ready.store (true, std::memory_order_release);
    return previous;
}

bool KernelSlot::take (juce::AudioBuffer<float>& destination, bool* midSide, int* serial) noexcept
{
    if (! ready.load (std::memory_order_acquire))
        return false;
    std::swap (destination, kernel);
    if (midSide != nullptr)
        *midSide = kernelMidSide;
    if (serial != nullptr)
        *serial = kernelSerial;
    ready.store (false, std::memory_order_release);
    return true;
}

void KernelSlot::clear()
{
    kernel = juce::AudioBuffer<float>();
    ready.store (false, std::memory_order_release);
}
}
