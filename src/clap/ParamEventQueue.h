#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace quarel::clap
{
/**
    Parameter changes made inside the plug-in (editor gestures, the processor's own copies), waiting
    to be passed to the host from process or flush. Any number of producers, one consumer at a time.
    Fixed capacity: a full queue drops the newest event rather than allocate.
*/
class ParamEventQueue
{
public:
    enum class Kind : std::uint8_t { gestureBegin, value, gestureEnd };

    struct Event
    {
        Kind kind = Kind::value;
        int index = 0;
        double value = 0.0;
    };

    /** Producers other than the audio thread pass mayWait = true; the audio thread only tries the lock. */
    bool push (const Event& event, bool mayWait) noexcept;

    /** Consumer side: hands every queued event to fn in order and empties the queue. */
    template <typename Fn>
    void drain (Fn&& fn) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            fn (events[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            fn (events[(size_t) (scope.startIndex2 + i)]);
    }

    int size() const noexcept { return fifo.getNumReady(); }

    static constexpr int capacity = 2048;

private:
    bool write (const Event& event) noexcept;

    std::array<Event, (size_t) capacity> events {};
    juce::AbstractFifo fifo { capacity };
    juce::SpinLock producerLock;
};
}
