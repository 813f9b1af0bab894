#include "KernelSlot.h"

#include <utility>

namespace quarel
{
void KernelSlot::publish (juce::AudioBuffer<float>&& fresh, bool midSide)
{
    jassert (! isFull());
    // Whatever the audio thread swapped in last time is freed here, off the audio thread.
    juce::AudioBuffer<float> previous;
    std::swap (previous, kernel);
    std::swap (kernel, fresh);
    kernelMidSide = midSide;
    ready.store (true, std::memory_order_release);
}

bool KernelSlot::take (juce::AudioBuffer<float>& destination, bool* midSide) noexcept
{
    if (! ready.load (std::memory_order_acquire))
        return false;
    std::swap (destination, kernel);
    if (midSide != nullptr)
        *midSide = kernelMidSide;
    ready.store (false, std::memory_order_release);
    return true;
}

void KernelSlot::clear()
{
    kernel = juce::AudioBuffer<float>();
    ready.store (false, std::memory_order_release);
}
}
