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

    if (theSlot.job != nullptr && theSlot.job->isThreadRunning())
        return false;

    // The previous job has ended, so it can go at once.
    theSlot.job = std::make_unique<Job> (std::move (task));
    theSlot.job->startThread();
    return true;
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
