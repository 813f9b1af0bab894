#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk::settings
{
    /** A thread that waits for a lock another process holds (the settings lock, the log folder's) and writes
        what could not be written at once, so that no caller ever waits for another process. Started on the
        first wake; stopped and joined when destroyed. */
    class BackgroundWriter
    {
    public:
        /** work runs on the thread named threadName after each wake; it waits for the lock itself and returns
            when stopDescriptor becomes readable. */
        BackgroundWriter (const char* threadName, std::function<void (int stopDescriptor)> work);
        ~BackgroundWriter();

        /** Asks for one more run of work (runs of one wake and of several wakes are the same); none after stop. */
        void wake();

        /** Stops the thread and waits until it has; work that runs returns as its stopDescriptor becomes
            readable. */
        void stop();

    private:
        void run();

        const char* const threadName;
        const std::function<void (int)> work;
        std::mutex mutex;
        std::condition_variable wakeUp;
        bool woken = false, stopping = false;
        int stopDescriptor = -1;
        int ownerProcess = 0;
        std::unique_ptr<std::thread> thread;

        BackgroundWriter (const BackgroundWriter&) = delete;
        BackgroundWriter& operator= (const BackgroundWriter&) = delete;
    };
}
