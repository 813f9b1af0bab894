#include "JobSlot.h"

#include "Job.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk::online
{
namespace
{
    constexpr int stopWaitMs = 6000;

    struct Slot
    {
        std::mutex lock;
        std::unique_ptr<Job> job;
        std::vector<std::unique_ptr<Job>> setAside;

        // Called with the lock held.
        void deleteEndedSetAside()
        {
            setAside.erase (std::remove_if (setAside.begin(), setAside.end(),
                                            [] (const std::unique_ptr<Job>& j) { return ! j->isThreadRunning(); }),
                            setAside.end());
        }

        bool busy() const { return job != nullptr && ! job->tasksEnded(); }

        // Called with the lock held and the slot not busy. A previous job whose thread still winds up is set aside
        // until it has ended.
        bool startJob (std::function<void()> task)
        {
            if (job != nullptr && job->isThreadRunning())
                setAside.push_back (std::move (job));

            job = std::make_unique<Job> (std::move (task));

            if (job->startThread())
                return true;

            job.reset();
            return false;
        }

        void stopJob()
        {
            if (job == nullptr)
                return;

            job->stop();

            if (! job->waitForThreadToExit (stopWaitMs))
                setAside.push_back (std::move (job));

            job.reset();
            deleteEndedSetAside();
        }

        void waitForSetAside (int timeoutMs)
        {
            for (auto& j : setAside)
            {
                j->stop();
                j->waitForThreadToExit (timeoutMs);
            }

            deleteEndedSetAside();
        }

        ~Slot()
        {
            // Module unload: the code of a running job is about to go, so wait for each one (its request is
            // cancelled, so it ends soon). One that still runs is left alive rather than deleted under itself.
            const std::lock_guard<std::mutex> guard (lock);
            stopJob();
            waitForSetAside (stopWaitMs);

            for (auto& j : setAside)
                j.release();
        }
    };

    // A plain global, constructed at load: it outlives the function-local statics whose tasks run in it.
    Slot theSlot;
}

bool runInSlot (std::function<void()> task)
{
    const std::lock_guard<std::mutex> lock (theSlot.lock);
    theSlot.deleteEndedSetAside();
    return ! theSlot.busy() && theSlot.startJob (std::move (task));
}

bool runInSlotWhenFree (std::function<void()> task)
{
    const std::lock_guard<std::mutex> lock (theSlot.lock);
    theSlot.deleteEndedSetAside();

    if (theSlot.job != nullptr && theSlot.job->runAfter (task))
        return true;

    return theSlot.startJob (std::move (task));
}

void stopAllJobs()
{
    const std::lock_guard<std::mutex> lock (theSlot.lock);
    theSlot.stopJob();
}

void stopAllJobsAndWait()
{
    const std::lock_guard<std::mutex> lock (theSlot.lock);
    theSlot.stopJob();
    theSlot.waitForSetAside (-1);
}
}
