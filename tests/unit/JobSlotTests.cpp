/*
 * Tests the single online job slot. runInSlot starts a job on the named online thread only when
 * the slot is free and returns false otherwise, while runInSlotWhenFree accepts a task to run
 * right after the current job. stopAllJobs, or the last processor being destroyed, cancels
 * requests in flight. Threads are counted from /proc/self/task. The fixture's TearDown stops every
 * job and waits for that count to reach zero, so that no test leaves a thread behind for the next.
 */
#include "UpdateTestServer.h"

#include "processor/QuarelProcessor.h"
#include "vesk/online/HttpRequest.h"
#include "vesk/online/JobSlot.h"

#include <atomic>
#include <memory>

using namespace vesk::online;

namespace
{
// Threads of this process named "QUAREL online", from /proc.
int onlineThreadCount()
{
    int count = 0;

    // Each directory under /proc/self/task is one thread of the process; its comm file holds the
    // thread's name with a trailing newline, hence the trim.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "QUAREL online")
            ++count;

    return count;
}

// Checks the condition at once, then every 5 ms until it holds or timeoutMs has passed, and
// returns whether it held.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

class JobSlot : public ::testing::Test
{
protected:
    void TearDown() override
    {
        stopAllJobsAndWait();
        EXPECT_TRUE (waitFor ([] { return onlineThreadCount() == 0; }));
    }
};

TEST_F (JobSlot, RunsOneJobAtATimeOnItsNamedThread)
{
    // The job spins until release is set, which keeps the slot busy while the second runInSlot is
    // tried.
    std::atomic<bool> release { false };
    std::atomic<int> runs { 0 };
    juce::String threadName;

    ASSERT_TRUE (runInSlot ([&]
    {
        threadName = juce::Thread::getCurrentThread()->getThreadName();
        while (! release)
            juce::Thread::sleep (1);
        ++runs;
    }));

    EXPECT_FALSE (runInSlot ([&] { runs += 100; }));  // dropped, never run
    // While the first job runs, exactly one online thread exists.
    EXPECT_TRUE (waitFor ([] { return onlineThreadCount() == 1; }));

    release = true;
    // Once released, the job's thread ends and the count returns to zero.
    ASSERT_TRUE (waitFor ([&] { return runs == 1 && onlineThreadCount() == 0; }));
    EXPECT_EQ (threadName, "QUAREL online");

    // The finished job makes way for the next.
    ASSERT_TRUE (runInSlot ([&] { ++runs; }));
    EXPECT_TRUE (waitFor ([&] { return runs == 2; }));
}

TEST_F (JobSlot, ATaskThatMustNotBeDroppedRunsRightAfterTheJob)
{
    std::atomic<bool> release { false };
    std::atomic<int> order { 0 }, first { 0 }, second { 0 }, dropped { 0 };
    // The thread IDs are atomic because the job thread writes them and the test thread reads them.
    std::atomic<juce::Thread::ThreadID> firstThread { nullptr }, secondThread { nullptr };

    ASSERT_TRUE (runInSlot ([&]
    {
        while (! release)
            juce::Thread::sleep (1);
        first = ++order;
        firstThread = juce::Thread::getCurrentThreadId();
    }));

    // Accepted while the first job is still spinning, so it must run after that job, on the same
    // thread, and must not be dropped.
    EXPECT_TRUE (runInSlotWhenFree ([&]
    {
        second = ++order;
        secondThread = juce::Thread::getCurrentThreadId();
    }));
    EXPECT_FALSE (runInSlot ([&] { ++dropped; }));  // the slot is still busy: dropped

    release = true;
    ASSERT_TRUE (waitFor ([&] { return second != 0 && onlineThreadCount() == 0; }));
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 2);
    EXPECT_EQ (secondThread.load(), firstThread.load()) << "on the same thread, one job at a time";
    EXPECT_EQ (dropped, 0);

    // A free slot starts it at once.
    std::atomic<bool> third { false };
    EXPECT_TRUE (runInSlotWhenFree ([&] { third = true; }));
    EXPECT_TRUE (waitFor ([&] { return third.load(); }));
}

// The first job hangs on /slow. The task queued behind it has its own RequestFailure to report how
// its request ended.
TEST_F (JobSlot, StopCancelsAHangingRequestAtOnce)
{
    updatetest::TestServer server;
    ASSERT_TRUE (server.isRunning());
    std::atomic<bool> returned { false };
    RequestFailure waitingFailure;

    ASSERT_TRUE (runInSlot ([&]
    {
        httpRequest (juce::URL (server.url ("/slow")), {}, 5000);
        returned = true;
    }));
    ASSERT_TRUE (runInSlotWhenFree ([&] { httpRequest (juce::URL (server.url ("/slow")), {}, 5000, waitingFailure); }));
    // Waiting until the server has logged one request makes sure the hanging request is in flight
    // before the stop.
    ASSERT_TRUE (waitFor ([&] { return server.requests().size() == 1; }));

    // The waiting task runs all the same, and its request is refused without being sent.
    const auto start = juce::Time::getMillisecondCounter();
    stopAllJobs();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);  // one poll of the cancelled transfer
    EXPECT_TRUE (returned);
    EXPECT_EQ (waitingFailure.kind, RequestFailure::Kind::stopped);
    // Still one logged request: the queued task's request was never sent.
    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_TRUE (waitFor ([] { return onlineThreadCount() == 0; }, 1000));  // the ended thread leaves the system
}

// Processors count as users of the slot. Destroying one while another lives leaves the job
// running, and destroying the last cancels the request within one poll. A processor made
// afterwards can run jobs again.
TEST_F (JobSlot, LastProcessorGoingDuringARequestReturnsQuicklyAndTheSlotWorksAfter)
{
    updatetest::TestServer server;
    ASSERT_TRUE (server.isRunning());

    auto first = std::make_unique<QuarelProcessor>();
    auto second = std::make_unique<QuarelProcessor>();
    ASSERT_TRUE (runInSlot ([&] { httpRequest (juce::URL (server.url ("/slow")), {}, 5000); }));
    ASSERT_TRUE (waitFor ([&] { return server.requests().size() == 1; }));

    // Not the last one: the job goes on.
    second.reset();
    EXPECT_EQ (onlineThreadCount(), 1);

    const auto start = juce::Time::getMillisecondCounter();
    first.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);  // one poll of the cancelled transfer
    EXPECT_TRUE (waitFor ([] { return onlineThreadCount() == 0; }, 1000));

    // A new processor, a new job.
    QuarelProcessor again;
    std::atomic<bool> ran { false };
    ASSERT_TRUE (runInSlot ([&] { ran = true; }));
    EXPECT_TRUE (waitFor ([&] { return ran.load(); }));
}

// stopAllJobs waits for a job that ignores the stop, here between 5900 and 7000 ms, then returns
// without killing its thread. The old thread keeps running while the slot accepts new jobs.
TEST_F (JobSlot, AJobThatIgnoresTheStopIsSetAsideNotKilled)
{
    std::atomic<bool> release { false };
    std::atomic<bool> finished { false };

    ASSERT_TRUE (runInSlot ([&]
    {
        while (! release)
            juce::Thread::sleep (5);
        finished = true;
    }));

    const auto start = juce::Time::getMillisecondCounter();
    stopAllJobs();
    const auto waited = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE (waited, 5900u);
    EXPECT_LT (waited, 7000u);

    // Still running, unharmed; the slot itself is free for a new job meanwhile.
    EXPECT_EQ (onlineThreadCount(), 1);
    std::atomic<bool> ran { false };
    EXPECT_TRUE (runInSlot ([&] { ran = true; }));
    EXPECT_TRUE (waitFor ([&] { return ran.load(); }));

    // Releasing lets the set-aside job finish; its thread then ends and the count falls to zero.
    release = true;
    EXPECT_TRUE (waitFor ([&] { return finished.load() && onlineThreadCount() == 0; }));
}
}
