#pragma once

namespace quarel
{
/**
    Decides when the kernel builder takes a request, from the request's sequence counter: the first
    request after a start at once, every later one only once it has rested for restMs, so that a
    knob being turned does not cost a kernel per intermediate value.
*/
class BuildDebounce
{
public:
    static constexpr double restMs = 20.0;

    /** Back to the state of a fresh start: nothing built, nothing seen. */
    void restart() noexcept;

    /** Whether the request whose counter reads c (odd while it is being written) is due at nowMs. */
    bool isDue (int c, double nowMs) noexcept;

    /** The request with counter c has been published as a kernel. */
    void built (int c) noexcept { lastBuilt = c; }

private:
    int lastBuilt = 0;
    int lastSeen = 0;
    double seenAt = 0.0;
};
}
