#pragma once

#include <atomic>

/**
    Whether the host restarts the plug-in (prepares it again) to take a new latency. A host that does
    cuts the audio wherever it stands, so a latency change is held silent until the restart comes; a host
    that plays on in the new latency hears that hold as a gap. The format and the host's name may settle
    it; otherwise the host shows it: a prepare that answers a latency change says yes, even one that comes
    after the wait (its message thread was busy), and a wait that runs out with no restart says no until
    a later restart says otherwise.
*/
class HostRestarts
{
public:
    /**
        The format's rule: its hosts restart for a new latency (VST3 by Steinberg's sequence, CLAP by its
        request_restart). everyChange: each new latency reaches the host as a request of its own, a
        prepare's too, so that one restart may follow another (VST3); otherwise the host reads the latency
        when it restarts, and one restart answers every change before it (CLAP). Any thread.
    */
    void formatRestarts (bool everyChange = false) noexcept
    {
        everyChangeRestarts.store (everyChange, std::memory_order_relaxed);
        formatSaysRestarts.store (true, std::memory_order_relaxed);
    }
    /** Whether a restart for a new latency now may be followed by another for a latency reported before it. */
    bool restartsForEveryChange() const noexcept { return holdForRestart() && everyChangeRestarts.load (std::memory_order_relaxed); }
    /** A host known by name to take a new latency while it plays. Any thread. */
    void hostNeverRestarts() noexcept { hostSaysNever.store (true, std::memory_order_relaxed); }

    /** Whether a latency change now is held silent for a restart (audio thread). */
    bool holdForRestart() const noexcept;
    /** prepareToPlay: whether this prepare answered a latency change. */
    void notePrepare (bool answersLatencyChange) noexcept;
    /** The wait for a restart ran out with none (audio thread). */
    void noteWaitRanOut() noexcept { learnt = Learnt::no; }

    /** A prepare this long (host time) after a latency change, at the same rate, is taken for its restart. */
    static constexpr double lateRestartSeconds = 10.0;

private:
    enum class Learnt { unknown, yes, no };
    std::atomic<bool> formatSaysRestarts { false };
    std::atomic<bool> hostSaysNever { false };
    std::atomic<bool> everyChangeRestarts { false };
    Learnt learnt = Learnt::unknown; // the host serialises prepare and the audio thread
};
