#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace vesk::online
{
    /** One online task on its own thread, "QUAREL online". The task runs once; the thread ends with it.
        A request the task opens is attached here, so that a stop from another thread can cancel it instead of
        waiting for the network. A job is deleted only after its thread has ended. */
    class Job : public juce::Thread
    {
    public:
        explicit Job (std::function<void()> taskToRun);
        ~Job() override;

        void run() override;

        /** Asks the task to finish: signals the thread and cancels its open request, if any. */
        void stop();

        /** The job whose thread is calling, or nullptr on any other thread. */
        static Job* current();

        /** Called on the job's thread around an open request. attach gives false when the job was already
            told to stop: the caller then drops the request. */
        bool attach (juce::WebInputStream& stream);
        void detach();

    private:
        std::function<void()> task;

        std::mutex streamLock;
        juce::WebInputStream* openStream = nullptr;
        bool stopping = false;

        JUCE_DECLARE_NON_COPYABLE (Job)
    };
}
