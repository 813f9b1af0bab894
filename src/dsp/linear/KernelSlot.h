#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quarel
{
/**
    The single hand-off slot for finished linear-phase kernels. The builder fills it only while it
    is empty and then flags it ready; the audio thread takes the kernel only while it is flagged
    and then clears the flag. Taking swaps buffers, so the audio thread neither allocates nor frees:
    whatever storage it hands back is released later by the builder, on the builder's thread.
*/
class KernelSlot
{
public:
    /** Builder thread: true while the last kernel has not been taken. */
    bool isFull() const noexcept { return ready.load (std::memory_order_acquire); }

    /** Builder thread, only while not full: stores the kernel, the lane routing it is for, and flags it ready. */
    void publish (juce::AudioBuffer<float>&& kernel, bool midSide = false);

    /** Audio thread: swaps a waiting kernel into destination (and its routing into midSide); false when none waits. */
    bool take (juce::AudioBuffer<float>& destination, bool* midSide = nullptr) noexcept;

    /** Only while neither side runs: empties the slot. */
    void clear();

private:
    juce::AudioBuffer<float> kernel;
    bool kernelMidSide = false;
    std::atomic<bool> ready { false };
};
}
