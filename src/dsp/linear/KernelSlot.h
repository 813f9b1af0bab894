#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quarel
{
/**
    The single hand-off slot for finished linear-phase kernels. The builder fills it only while it
    is empty and then flags it ready; the audio thread takes the kernel only while it is flagged
    and then clears the flag. Taking swaps buffers, so the audio thread neither allocates nor frees:
    whatever storage it hands back goes back to the builder, which builds the next kernel in it.
*/
class KernelSlot
{
public:
    /** Builder thread: true while the last kernel has not been taken. */
    bool isFull() const noexcept { return ready.load (std::memory_order_acquire); }

    /**
        Builder thread, only while not full: stores the kernel, the lane routing it is for and its
        request's serial, and flags it ready. Returns the buffer the slot held before (what the
        audio thread handed back), for the builder to reuse.
    */
    juce::AudioBuffer<float> publish (juce::AudioBuffer<float>&& kernel, bool midSide = false, int serial = 0);

    /** Audio thread: swaps a waiting kernel into destination (its routing into midSide, its serial into serial); false when none waits. */
    bool take (juce::AudioBuffer<float>& destination, bool* midSide = nullptr, int* serial = nullptr) noexcept;

    /** Only while neither side runs: empties the slot. */
    void clear();

private:
    juce::AudioBuffer<float> kernel;
    bool kernelMidSide = false;
    int kernelSerial = 0;
    std::atomic<bool> ready { false };
};
}
