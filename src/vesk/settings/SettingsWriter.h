#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk::settings
{
    /** The thread "QUAREL settings" that waits for the settings lock when another process holds it, so that
        no caller ever waits for another process. Started on the first wake; stopped and joined when destroyed. */
    class SettingsWriter
    {
    public:
        /** work runs on the thread after each wake; it waits for the lock itself and returns when stopDescriptor
            becomes readable. */
        explicit SettingsWriter (std::function<void (int stopDescriptor)> work);
        ~SettingsWriter();

        /** Asks for one more run of work (runs of one wake and of several wakes are the same). */
        void wake();

    private:
        void run();

        const std::function<void (int)> work;
        std::mutex mutex;
        std::condition_variable wakeUp;
        bool woken = false, stopping = false;
        int stopDescriptor = -1;
        int ownerProcess = 0;
        std::unique_ptr<std::thread> thread;

        SettingsWriter (const SettingsWriter&) = delete;
        SettingsWriter& operator= (const SettingsWriter&) = delete;
    };
}
