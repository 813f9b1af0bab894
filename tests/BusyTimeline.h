#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// What a busy computer does to a real-time test host's timeline. It withholds processors from the
// linear-phase kernel builders of this process (the plug-in's "QUAREL FIR" threads, loaded in-process by a
// host test or made by a unit test's processor): the time each has waited while ready to run, as the
// kernel counts it (Linux's schedstat). A test can hold its timeline for that wait, so that a kernel comes
// about as many samples after its request as on an idle computer; a kernel that is ready and still not
// played holds nothing. And it stalls the host's audio thread, which a plug-in may take for stopped audio.
namespace busytimeline
{
/** Each builder thread's wait for a processor so far, in seconds, by thread id. */
inline std::map<int, double> waits()
{
    std::map<int, double> byThread;
    DIR* tasks = opendir ("/proc/self/task");
    if (tasks == nullptr)
        return byThread;
    while (const dirent* entry = readdir (tasks))
    {
        const std::string task = std::string ("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline (std::ifstream (task + "/comm"), name);
        if (name != "QUAREL FIR")
            continue;
        double runNs = 0.0, waitNs = 0.0;
        if (std::ifstream (task + "/schedstat") >> runNs >> waitNs)
            byThread[std::atoi (entry->d_name)] = waitNs * 1.0e-9;
    }
    closedir (tasks);
    return byThread;
}

/**
    A real-time clock for an audio thread's pace that stands still while a builder waits for a processor:
    per look, it is held by the longest wait any builder thread added since the last look (waits of builders
    working side by side overlap in time; a builder started since counts its wait from its start). An audio
    thread the computer stalled past its time holds it too: it goes on from where it is instead of catching
    up faster than real time, which would bring a kernel's request and the audio it is due for closer.
*/
class HeldClock
{
public:
    HeldClock() : start (std::chrono::steady_clock::now()), last (waits()) {}

    /** The moment on the steady clock that `seconds` of the held timeline reach, holding for the waits so far. */
    std::chrono::steady_clock::time_point at (double seconds)
    {
        look();
        const auto now = std::chrono::steady_clock::now();
        auto due = start + std::chrono::microseconds ((long long) ((seconds + heldSeconds) * 1.0e6));
        if (due < now)
        {
            heldSeconds += std::chrono::duration<double> (now - due).count();
            due = now;
        }
        return due;
    }

    double held() const noexcept { return heldSeconds; }

private:
    void look()
    {
        const auto now = waits();
        double longest = 0.0;
        for (const auto& [thread, wait] : now)
        {
            const auto before = last.find (thread);
            longest = std::max (longest, wait - (before == last.end() ? 0.0 : before->second));
        }
        heldSeconds += longest;
        last = now;
    }

    std::chrono::steady_clock::time_point start;
    std::map<int, double> last;
    double heldSeconds = 0.0;
};

/**
    When a host's audio thread began its blocks and its message thread made its changes: a busy computer
    can stall the audio thread between two blocks, and a plug-in that hears of no block for a while takes
    a state change at once (as with no audio running) instead of behind its fade.
*/
class BlockTimes
{
public:
    explicit BlockTimes (int numBlocks) : begun ((size_t) numBlocks, 0.0) {}

    /** Audio thread, as it begins a block (a host whose timeline grows adds blocks). */
    void blockBegins (int block)
    {
        if ((size_t) block >= begun.size())
            begun.resize ((size_t) block + 1, 0.0);
        begun[(size_t) block] = now();
    }
    /** Message thread, once it has made a change. */
    void changeMade() { made.push_back (now()); }

    /** The longest the audio thread went without beginning a block from change c to a quarter second after it, in ms. */
    double longestGapAfter (size_t c) const
    {
        double longest = 0.0;
        for (size_t b = 0; c < made.size() && b + 1 < begun.size(); ++b)
            if (begun[b + 1] > made[c] && begun[b] < made[c] + 0.25)
                longest = std::max (longest, begun[b + 1] - begun[b]);
        return 1000.0 * longest;
    }

    /** Whether the plug-in may have found its audio stopped after change c: no block for four blocks' time, and at least 100 ms. */
    bool audioStoppedAfter (size_t c, int blockSize, double rate) const
    {
        return longestGapAfter (c) >= std::max (100.0, 4000.0 * blockSize / rate);
    }

private:
    double now() const { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); }

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<double> begun, made;
};
}
