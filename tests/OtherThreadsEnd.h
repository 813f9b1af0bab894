#pragma once

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <thread>

namespace testsupport
{
/** The threads of this process, the calling one included (Linux). */
inline int threadsOfThisProcess()
{
    int count = 0;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir (tasks);
    }
    return count;
}

/**
    Before the process exits, waits (up to `limit`) for threads told to stop to have ended: LeakSanitizer's
    check at exit suspends every thread, and one caught half-way through its exit crashes the check.
*/
inline void waitForOtherThreadsToEnd (std::chrono::milliseconds limit = std::chrono::milliseconds (2000))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (threadsOfThisProcess() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    if (const int others = threadsOfThisProcess() - 1; others > 0)
        std::fprintf (stderr, "%d thread(s) still running at exit\n", others);
}
}
