/*
 * Measures how settings writes from several processes and threads contend for one settings folder.
 * runRow points this process's settings at a fresh temporary folder and starts writer child
 * processes, which run this same executable through settingsWriterMain. While they run, a job
 * thread writes one key every 20 ms and the calling thread stars a favourite and reads settings
 * every 2 ms, each call timed by a Waits. After every child has stopped, it flushes, compares the
 * favourites kept against all that were added, prints the timings, then clears the override and
 * deletes the folder.
 */
#include "SettingsBench.h"

#include "BenchSupport.h"

#include "presets/PresetLists.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsKeys.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace bench
{
namespace
{
    // Wall clock with sub-millisecond resolution, used both for per-call timing and for a row's
    // elapsed time.
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    // Wall time of each call, and the thread's CPU time in the longest: the rest of it went to waiting
    // (for a core on a loaded machine, the disk, or a lock).
    struct Waits
    {
        // One wall duration per timed call, in call order.
        std::vector<double> ms;
        // Set only when a call beats the previous longest, so it always belongs to the value
        // longest() returns; stays 0 if no call was timed.
        double cpuOfLongest = 0.0;

        template <typename Call>
        void time (Call&& call)
        {
            const auto start = nowMs();
            const auto cpuStart = threadCpuMs();
            call();
            const auto wall = nowMs() - start;
            // The comparison runs before push_back, so a call is measured only against earlier
            // calls; a first call taking any time beats the 0.0 of an empty list.
            if (wall > longest())
                cpuOfLongest = threadCpuMs() - cpuStart;
            ms.push_back (wall);
        }

        double longest() const { return ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end()); }

        // Sorts a copy, and for an even count takes the upper middle value: {1, 2, 3, 4} gives
        // sorted[2] = 3.
        double median() const
        {
            if (ms.empty())
                return 0.0;
            auto sorted = ms;
            std::sort (sorted.begin(), sorted.end());
            return sorted[sorted.size() / 2];
        }
    };

    // Relaunches this executable with the writer flag, the folder, the key prefix "U:w<index>-"
    // and the count. Returns nullptr if the launch fails; runRow keeps that null entry and counts
    // it as a failed writer.
    std::unique_ptr<juce::ChildProcess> startWriter (const juce::File& folder, int index, int count)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        auto process = std::make_unique<juce::ChildProcess>();
        if (! process->start (juce::StringArray { self, settingsWriterMode, folder.getFullPathName(),
                                                  "U:w" + juce::String (index) + "-", juce::String (count) }, 0))
            return nullptr;
        return process;
    }

    void runRow (int writers, int perWriter)
    {
        // A name that does not exist yet, so no row sees entries left by an earlier one.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("quarel-bench-settings-", "", false);
        folder.createDirectory();
        vesk::settings::setFolderOverride (folder);

        std::vector<std::unique_ptr<juce::ChildProcess>> children;
        for (int p = 0; p < writers; ++p)
            children.push_back (startWriter (folder, p, perWriter));

        // The update check's write of its time, on a job thread of its own, every 20 ms meanwhile.
        std::atomic<bool> running { true };
        Waits jobWrites;
        std::thread job ([&]
        {
            while (running)
            {
                jobWrites.time ([] { vesk::settings::write (vesk::settings::keys::lastUpdateCheck, juce::String (juce::Time::currentTimeMillis())); });
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });

        // The message thread: a star click and the reads a browser refresh makes, every 2 ms.
        Waits writes, reads;
        int ours = 0;
        const auto start = nowMs();
        // Null children count as not running, so a failed launch never holds the loop open; if
        // every launch fails the loop body never runs.
        auto anyRunning = [&] { return std::any_of (children.begin(), children.end(), [] (const auto& c) { return c != nullptr && c->isRunning(); }); };
        while (anyRunning())
        {
            // ours++ gives each star its own key ("U:main-0", "U:main-1", ...), so every entry
            // should survive and can be counted.
            writes.time ([&] { ostival::presets::setFavourite ("U:main-" + juce::String (ours++), true); });
            reads.time ([] { vesk::settings::readBool (vesk::settings::keys::tooltips); ostival::presets::favourites(); });
            // Handles pending messages for about 2 ms between rounds.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        const auto elapsed = nowMs() - start;
        // The job thread stops only after the children are done, and it is joined before jobWrites
        // is read, because that thread writes jobWrites.
        running = false;
        job.join();

        // A false result (not on disk within 20 s) marks the row as failed, just like a bad child
        // exit.
        const bool flushed = vesk::settings::flush (20000);
        int failed = 0;
        for (const auto& c : children)
            failed += (c == nullptr || c->getExitCode() != 0) ? 1 : 0;

        const auto kept = ostival::presets::favourites().size();
        // The expected total is every writer's count plus ours: 8 x 50 plus 300 stars means 700
        // should be kept.
        std::printf ("  %2d processes x %3d + %4d of ours: kept %5d of %5d%s; %6.0f ms\n", writers, perWriter, ours, kept,
                     writers * perWriter + ours, (flushed && failed == 0) ? "" : " (a writer failed)", elapsed);
        std::printf ("     message thread: %4zu writes longest %6.2f ms (CPU %5.2f, median %5.2f), %4zu reads longest %6.2f ms (CPU %5.2f, median %5.2f)\n",
                     writes.ms.size(), writes.longest(), writes.cpuOfLongest, writes.median(),
                     reads.ms.size(), reads.longest(), reads.cpuOfLongest, reads.median());
        std::printf ("     job thread:     %4zu writes longest %6.2f ms (CPU %5.2f, median %5.2f)\n", jobWrites.ms.size(),
                     jobWrites.longest(), jobWrites.cpuOfLongest, jobWrites.median());

        // Cleared before the folder is deleted, so later settings calls no longer point at it.
        vesk::settings::setFolderOverride ({});
        folder.deleteRecursively();
    }
}

// argv[1] is the mode flag, argv[2] the folder, argv[3] the prefix and argv[4] the count; any
// other argc exits 2. With prefix "U:w3-" and count 50 it adds "U:w3-0" to "U:w3-49", and exits 0
// only if flush succeeds within 60 s.
int settingsWriterMain (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    vesk::settings::setFolderOverride (juce::File (juce::String (argv[2])));
    const juce::String prefix (argv[3]);
    const auto count = juce::String (argv[4]).getIntValue();
    for (int i = 0; i < count; ++i)
        ostival::presets::setFavourite (prefix + juce::String (i), true);
    return vesk::settings::flush (60000) ? 0 : 1;
}

void settingsRows()
{
    std::printf ("\nSettings: writer processes adding favourites back to back into one folder while this process's\n"
                 "message thread stars a preset and reads the lists every 2 ms and a job thread writes every 20 ms.\n"
                 "Goal: every entry kept; no message-thread call waits for another process (a few ms of own disk work).\n");
    runRow (8, 50);
    runRow (16, 30);
}
}
