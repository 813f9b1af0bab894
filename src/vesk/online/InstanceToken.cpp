#include "InstanceToken.h"

#include <atomic>

namespace vesk::online
{
namespace
{
    std::atomic<int> liveInstances { 0 };
}

void stopAllJobs()
{
    // The job slot itself arrives with the update checker; until then there is nothing to stop.
}

InstanceToken::InstanceToken() { ++liveInstances; }

InstanceToken::~InstanceToken()
{
    if (--liveInstances == 0)
        stopAllJobs();
}

int InstanceToken::liveCount() { return liveInstances.load(); }
}
