#pragma once

namespace vesk::online
{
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
