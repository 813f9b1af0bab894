#pragma once

#include <atomic>
#include <cstdint>

namespace ostival
{
/**
    Makes a switch of the whole state inaudible. The message thread raises `request`; the audio thread
    fades its output out over 5 ms and acknowledges; once the message thread has applied the change and
    published it in `applied`, the gate holds silence for the hold time plus the latency, and longer
    while the audio does not yet play the new state (a linear-phase kernel still being made), then
    fades back in over 10 ms. Without an answer it gives up after a quarter of a second of silence; a
    kernel that is late (a slow or busy computer) gets up to a second beyond the hold before the gate
    fades in on what plays.

    Only the audio thread calls the non-atomic members; `request` and `applied` come from other threads,
    read once per block through the snapshot so that a whole block is judged against one pair.
*/
class StateFadeGate
{
public:
    std::atomic<std::int32_t> request { 0 };
    std::atomic<std::int32_t> applied { 0 };
    std::atomic<std::int32_t> acknowledged { 0 };

    /** Audio thread, at the start of a processed block. */
    void takeSnapshot() noexcept;

    /** Audio thread, for a bypassed block: its audio does not pass the gate, so it acknowledges at once. */
    void bypassBlock() noexcept;

    /** Audio thread: fades the block in place; ready: the block's audio plays the state in force. */
    void process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                  int latencySamples, double holdMs, bool ready = true) noexcept;

    /** The ramp position, 0 (silent) to 1 (open); audio thread, or a test between blocks. */
    float rampPosition() const noexcept { return gain; }
    int remainingHold() const noexcept { return holdSamples; }

    /** How often the gate stopped waiting and played on: for an apply that never came within a quarter of a
        second, or for audio not ready within a second (a stalled message thread, a starved kernel builder). */
    int timesGivenUp() const noexcept { return givenUp.load (std::memory_order_relaxed); }

    /** The gain applied to the audio at a ramp position. */
    static float gainLaw (float ramp) noexcept;

private:
    bool isWaiting (std::int32_t r, std::int32_t a) const noexcept { return r != a && r != gaveUp; }
    void ramp (float* const* channels, int numChannels, int numSamples, bool waiting, bool holdForReady, float fadeOutStep,
               float fadeInStep) noexcept;

    float gain = 1.0f;
    std::int32_t gaveUp = 0;
    std::atomic<int> givenUp { 0 };
    std::int64_t silentSamples = 0;
    std::int32_t holdSamples = 0;
    std::int64_t unreadySamples = 0; // silence held after the hold because the audio was not ready
    bool readyGaveUp = false;
    static constexpr double maxUnreadySeconds = 1.0;
    std::int32_t snapshotRequest = 0;
    std::int32_t snapshotApplied = 0;
    bool snapshotValid = false;
};
}
