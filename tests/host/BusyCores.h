#pragma once

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

/** A thread spinning on every core for as long as it lives, as on a computer busy with other work. */
class BusyCores
{
public:
    explicit BusyCores (bool spin)
    {
        for (unsigned t = 0; spin && t < std::thread::hardware_concurrency(); ++t)
            threads.emplace_back ([this] {
                volatile double x = 1.0;
                while (busy)
                    x = std::sqrt (x + 1.0);
            });
    }

    ~BusyCores()
    {
        busy = false;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> busy { true };
    std::vector<std::thread> threads;
};
