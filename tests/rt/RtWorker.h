#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace rtcheck
{
/** A thread of the host's: the test thread hands it one job at a time and waits for it, the way a DAW's
    engine hands out audio callbacks or sends automation from a thread of its own. */
class Worker
{
public:
    Worker() : thread ([this] { run(); }) {}

    ~Worker()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void perform (const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> l (lock);
        pending = &job;
        ++requested;
        wake.notify_all();
        wake.wait (l, [this] { return finished == requested; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            wake.wait (l, [this] { return quit || requested != finished; });
            if (quit)
                return;
            l.unlock();
            (*pending)();
            l.lock();
            ++finished;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    const std::function<void()>* pending = nullptr;
    long requested = 0, finished = 0;
    bool quit = false;
    std::thread thread;
};
}
