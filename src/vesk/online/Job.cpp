#include "Job.h"

namespace vesk::online
{
Job::Job (std::function<void()> taskToRun)
    : juce::Thread ("QUAREL online"), task (std::move (taskToRun))
{
}

Job::~Job()
{
    // The slot deletes a job only once its thread has ended; juce::Thread's own destructor would wait forever.
    jassert (! isThreadRunning());
}

void Job::run()
{
    if (task != nullptr)
        task();
}

void Job::stop()
{
    signalThreadShouldExit();

    const std::lock_guard<std::mutex> lock (streamLock);
    stopping = true;

    if (openStream != nullptr)
        openStream->cancel();
}

Job* Job::current()
{
    return dynamic_cast<Job*> (juce::Thread::getCurrentThread());
}

bool Job::attach (juce::WebInputStream& stream)
{
    const std::lock_guard<std::mutex> lock (streamLock);

    if (stopping)
        return false;

    openStream = &stream;
    return true;
}

void Job::detach()
{
    const std::lock_guard<std::mutex> lock (streamLock);
    openStream = nullptr;
}
}
