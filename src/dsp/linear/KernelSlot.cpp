#include "KernelSlot.h"

#include <thread>
#include <utility>

namespace quarel
{
juce::AudioBuffer<float> KernelSlot::publish (juce::AudioBuffer<float>&& fresh, bool midSide, int serial)
{
    // Only the builder fills the slot, so an empty one stays empty until it is marked ready; a
    // waiting kernel is claimed first, as the audio thread may take it meanwhile.
    for (int s = state.load (std::memory_order_acquire);; s = state.load (std::memory_order_acquire))
    {
        if (s == empty || (s == ready && state.compare_exchange_strong (s, busy, std::memory_order_acq_rel)))
            break;
        std::this_thread::yield();
    }

    // Whatever the audio thread swapped in last time, or the kernel replaced, goes back to the builder.
    juce::AudioBuffer<float> previous;
    std::swap (previous, kernel);
    std::swap (kernel, fresh);
    kernelMidSide = midSide;
    kernelSerial = serial;
    state.store (ready, std::memory_order_release);
    return previous;
}

bool KernelSlot::take (juce::AudioBuffer<float>& destination, bool* midSide, int* serial) noexcept
{
    int expected = ready;
    if (! state.compare_exchange_strong (expected, busy, std::memory_order_acq_rel))
        return false;
    std::swap (destination, kernel);
    if (midSide != nullptr)
        *midSide = kernelMidSide;
    if (serial != nullptr)
        *serial = kernelSerial;
    state.store (empty, std::memory_order_release);
    return true;
}

void KernelSlot::clear()
{
    kernel = juce::AudioBuffer<float>();
    state.store (empty, std::memory_order_release);
}
}
