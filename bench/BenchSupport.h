#pragma once

#include "processor/QuarelProcessor.h"

#include <ctime>
#include <fstream>
#include <string>

namespace bench
{
// CPU time of this thread, so that other work on the machine does not count.
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** A value in kB from /proc/self/status ("VmHWM", "VmRSS"). */
inline long statusKb (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (key + ":", 0) == 0)
            return std::stol (line.substr (key.size() + 1));
    return -1;
}

inline void set (QuarelProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
}
