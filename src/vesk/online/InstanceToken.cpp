/*
 * Keeps a process-wide atomic count of live tokens; destroying the last one stops the shared job
 * slot's job.
 */
#include "InstanceToken.h"

#include "JobSlot.h"

#include <atomic>

namespace vesk::online
{
namespace
{
    std::atomic<int> liveInstances { 0 };
}

InstanceToken::InstanceToken() { ++liveInstances; }

InstanceToken::~InstanceToken()
{
    if (--liveInstances == 0)
        stopAllJobs();
}

int InstanceToken::liveCount() { return liveInstances.load(); }
}
