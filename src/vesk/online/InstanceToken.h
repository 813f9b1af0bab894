#pragma once

namespace vesk::online
{
    /** Stops the process-wide online job slot; the last live processor calls it on its way out. */
    void stopAllJobs();

    /** Counts one live processor in the online services' count; the last one to go stops the job slot. */
    class InstanceToken
    {
    public:
        InstanceToken();
        ~InstanceToken();

        InstanceToken (const InstanceToken&) = delete;
        InstanceToken& operator= (const InstanceToken&) = delete;

        static int liveCount();
    };
}
