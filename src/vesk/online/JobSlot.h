#pragma once

#include <functional>

namespace vesk::online
{
    /** Runs the task on a new "QUAREL online" thread in the process-wide job slot. Gives false, and drops the
        task, while the slot's previous job still runs (a job whose tasks have returned no longer counts, even
        while its thread winds up). Message thread. */
    bool runInSlot (std::function<void()> task);

    /** Runs the task as runInSlot does, or, while the slot's job runs, right after it on the same thread: never
        dropped. False only when no thread could be started. Message thread. */
    bool runInSlotWhenFree (std::function<void()> task);

    /** Stops the slot's job: signals it, cancels its open request and waits up to 6000 ms. A job that has not
        ended by then is never killed or deleted while it runs: it is set aside and deleted once it has ended. */
    void stopAllJobs();

    /** Like stopAllJobs, then waits for every job that was set aside to end. For owners of a task that must
        not outlive them (the update checker's destructor). */
    void stopAllJobsAndWait();
}
