#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quarel
{
/**
    The single hand-off slot for finished linear-phase kernels. The builder puts a kernel in, or
    replaces one that has not been taken yet by a newer one; the audio thread takes it. Whoever
    works on the slot holds it busy for a few swaps; the audio thread never waits for that (it finds
    nothing to take this time), the builder retries. Taking swaps buffers, so the audio thread
    neither allocates nor frees: whatever storage it hands back goes back to the builder, which
    builds the next kernel in it.
*/
class KernelSlot
{
public:
    /** True while a kernel waits to be taken. */
    bool isFull() const noexcept { return state.load (std::memory_order_acquire) == ready; }

    /**
        Builder thread: stores the kernel, the lane routing it is for and its request's serial,
        in place of a kernel still waiting, and flags it ready. Returns the buffer the slot held
        before (what the audio thread handed back, or the kernel replaced), for the builder to reuse.
    */
    juce::AudioBuffer<float> publish (juce::AudioBuffer<float>&& kernel, bool midSide = false, int serial = 0);

    /** Audio thread: swaps a waiting kernel into destination (its routing into midSide, its serial into serial); false when none waits. */
    bool take (juce::AudioBuffer<float>& destination, bool* midSide = nullptr, int* serial = nullptr) noexcept;

    /** Only while neither side runs: empties the slot. */
    void clear();

private:
    enum State : int { empty, ready, busy };

    juce::AudioBuffer<float> kernel;
    bool kernelMidSide = false;
    int kernelSerial = 0;
    std::atomic<int> state { empty };
};
}
