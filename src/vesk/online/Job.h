#pragma once

#include "HttpExchange.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <mutex>

namespace vesk::online
{
    /** One online task on its own thread, "QUAREL online". The task runs once, then each task given to runAfter
        meanwhile, in order; the thread ends with the last.
        A request the task opens is attached here, so that a stop from another thread can cancel it instead of
        waiting for the network. A job is deleted only after its thread has ended. */
    class Job : public juce::Thread
    {
    public:
        explicit Job (std::function<void()> taskToRun);
        ~Job() override;

        void run() override;

        /** Asks the task to finish: signals the thread and cancels its open request, if any. Tasks still waiting
            run all the same, and find their requests refused, so each ends as its callers expect. */
        void stop();

        /** Gives a task to run on this thread once the running one returns, and takes it. False, leaving it to the
            caller, when every task has returned already: the thread is ending, and the caller starts a new job. */
        bool runAfter (std::function<void()>& next);

        /** True once every task has returned: the thread may still be winding up, but does nothing more. */
        bool tasksEnded() const;

        /** The job whose thread is calling, or nullptr on any other thread. */
        static Job* current();

        /** Called on the job's thread around an open request. attach gives false when the job was already
            told to stop: the caller then drops the request. */
        bool attach (HttpExchange& exchange);
        void detach();

    private:
        std::function<void()> takeNext();

        std::function<void()> task;

        mutable std::mutex taskLock;
        std::deque<std::function<void()>> waiting;
        bool ended = false;

        std::mutex exchangeLock;
        HttpExchange* openExchange = nullptr;
        bool stopping = false;

        JUCE_DECLARE_NON_COPYABLE (Job)
    };
}
