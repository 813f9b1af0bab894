/*
 * Runs one task, then any follow-up tasks queued meanwhile, on a single thread. When the queue
 * runs dry, taskLock closes it, so a late runAfter gets false and the caller starts a new job. A
 * second lock guards the request the running task has open, so stop from another thread can cancel
 * it.
 */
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

    // Each queued task runs outside the lock, so runAfter can keep adding tasks while one runs.
    while (auto next = takeNext())
        next();
}

std::function<void()> Job::takeNext()
{
    const std::lock_guard<std::mutex> lock (taskLock);

    if (waiting.empty())
    {
        // Set under the same lock runAfter takes, so no task can be queued after the thread has
        // decided to end.
        ended = true;
        return {};
    }

    auto next = std::move (waiting.front());
    waiting.pop_front();
    return next;
}

bool Job::runAfter (std::function<void()>& next)
{
    const std::lock_guard<std::mutex> lock (taskLock);

    if (ended)
        return false;

    waiting.push_back (std::move (next));
    return true;
}

bool Job::tasksEnded() const
{
    const std::lock_guard<std::mutex> lock (taskLock);
    return ended;
}

void Job::stop()
{
    signalThreadShouldExit();

    const std::lock_guard<std::mutex> lock (exchangeLock);
    stopping = true;

    if (openExchange != nullptr)
        openExchange->cancel();
}

Job* Job::current()
{
    return dynamic_cast<Job*> (juce::Thread::getCurrentThread());
}

bool Job::attach (HttpExchange& exchange)
{
    const std::lock_guard<std::mutex> lock (exchangeLock);

    // Once stop has run, no new request attaches, so a request opened after stop cannot be left
    // uncancelled.
    if (stopping)
        return false;

    openExchange = &exchange;
    return true;
}

void Job::detach()
{
    const std::lock_guard<std::mutex> lock (exchangeLock);
    openExchange = nullptr;
}
}
