/*
 * Checks the real-time probe itself. Each case runs its action once outside any audio scope,
 * resets the probe, runs it again inside an AudioScope, and compares the probe's total count with
 * the expected number. When that number is above zero, it also looks for a recorded event of the
 * expected kind. The test is skipped when the probe is not active, and watched ranges are cleared
 * first so that they cannot affect the counts.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "RtProbe.h"

#include <functional>
#include <mutex>
#include <thread>

// The real-time checks are only as good as the probe: it must see what the audio thread must not do,
// and nothing else.
namespace
{
// expected is the total count for one scoped run. kind is checked only when expected is above
// zero, so the zero cases pass Kind::count without it being read.
struct ProbeCase
{
    const char* what;
    std::function<void()> action;
    int expected;
    rtprobe::Kind kind;
};

TEST (RtProbe, CountsHeapTrafficLocksAndWaitsOnlyInsideTheAudioScope)
{
    if (! rtprobe::isActive())
        GTEST_SKIP() << "the real-time probe is not linked in this build";
    rtprobe::clearWatchedRanges();

    std::mutex mutex;
    juce::SpinLock spin;
    const ProbeCase cases[] = {
        { "operator new", [] { delete new std::vector<int> (100); }, 2, rtprobe::Kind::operatorNew },
        { "malloc", [] { void* volatile p = std::malloc (64); std::free (p); }, 2, rtprobe::Kind::malloc },
        { "std::mutex", [&] { std::lock_guard<std::mutex> l (mutex); }, 1, rtprobe::Kind::mutexLock },
        { "sleep", [] { std::this_thread::sleep_for (std::chrono::microseconds (10)); }, 1, rtprobe::Kind::sleep },
        { "juce::String from text", [] { juce::String s ("a text that does not fit a small buffer"); }, 2, rtprobe::Kind::operatorNew },
        { "spin lock tried once", [&] { const juce::SpinLock::ScopedTryLockType l (spin); }, 0, rtprobe::Kind::count },
        { "arithmetic", [] { volatile double x = 1.0; x = x * 3.0; }, 0, rtprobe::Kind::count },
    };

    for (const auto& c : cases)
    {
        c.action();   // outside the scope: never counted
        // Resetting after the unscoped run leaves only the scoped run's events in the counts and
        // the record.
        rtprobe::reset();
        {
            rtprobe::AudioScope scope;
            c.action();
        }
        EXPECT_EQ (rtprobe::totalCount(), c.expected) << c.what;
        if (c.expected > 0)
        {
            ASSERT_GT (rtprobe::recordedCount(), 0) << c.what;
            bool seen = false;
            for (int i = 0; i < rtprobe::recordedCount(); ++i)
                seen = seen || rtprobe::recorded (i).kind == c.kind;
            EXPECT_TRUE (seen) << c.what;
        }
    }
}
}
