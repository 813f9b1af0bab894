#pragma once

#include "LogLines.h"
#include "vesk/settings/BackgroundWriter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace vesk::log
{
    /**
        The lines on their way into the log, so that no caller ever waits for another process's hold on the
        log folder. A line is written at once on the caller's thread when the folder's lock is free; when it
        is held, the line waits here (with every later one, in order) and the thread "QUAREL log" writes them
        as soon as the holder lets go. The queue is bounded: a line that does not fit, or that the log does
        not take (a failed write; the size limit of a log that cannot be rotated), is dropped and counted by
        its cause, and the next line written is preceded by a note saying how many and why. When no line
        follows, flush (and so the unload) writes the note on its own.
        At unload, lines still waiting for the holder after unloadWaitMs are appended without the lock, by the
        rules of a folder that cannot be locked: no rotation, lines stopping short of the limit, the rest
        counted in the closing note.
    */
    class LogQueue
    {
    public:
        /** Lines waiting beyond this many bytes are dropped (one line alone always waits). */
        static constexpr size_t capacityBytes = 1 << 20;

        /** At unload, waiting lines get this long to reach the disk with the lock; then they go without it. */
        static constexpr int unloadWaitMs = 250;

        LogQueue();
        ~LogQueue();

        /** Adds a finished line (see lineFor) for the log in folder; writes it at once when the lock is free. */
        void add (const juce::File& folder, const juce::String& line);

        /** Writes the note on lines dropped since the last line written, if any, and waits up to timeoutMs
            until every line added so far (and that note) is written or dropped; true when none waits. */
        bool flush (int timeoutMs);

        /** Forgets the count of dropped lines (the log moved to another folder). */
        void forgetDropped();

        /** The one queue of the process. */
        static LogQueue& instance();

    private:
        struct Entry
        {
            juce::File folder;
            juce::String line;           // empty for a closing note: the note on droppedBefore alone
            LostLines droppedBefore;     // lines lost just before this one, reported in a note of their own
        };

        // The entries at the front of the queue that go to one folder, one pending text each: the note on the
        // lines lost before the entry, and its line, so that the two go in together or not at all.
        struct Run
        {
            juce::File folder;
            std::vector<PendingLine> lines;
            std::vector<LostLines> reported;   // per entry: what its note reports
        };

        bool waitUntilWritten (std::chrono::steady_clock::time_point deadline);
        bool claimWriting();
        bool queueClosingNote();
        void writeWaiting (int stopDescriptor);
        bool writeFrontRun (int stopDescriptor);
        Run frontRun();
        void finishRun (const Run& run, WrittenLines outcome);
        void stopWriting();

        std::mutex mutex;
        std::condition_variable written;   // after the writer lets go
        std::deque<Entry> waiting;
        size_t waitingBytes = 0;
        LostLines dropped;                 // lost after the last entry: the next one added reports them
        juce::File droppedFolder;          // the log those were meant for
        bool writing = false;              // one thread writes at a time, from the front of the queue
        std::atomic<bool> pastTheHolder { false };   // unloading: nothing waits for another process's hold

        // Last, so that the thread stops before anything it uses goes.
        settings::BackgroundWriter thread;

        JUCE_DECLARE_NON_COPYABLE (LogQueue)
    };
}
