#pragma once

#include "vesk/settings/BackgroundWriter.h"

#include <juce_core/juce_core.h>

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
        as soon as the holder lets go. The queue is bounded: a line that does not fit, or that the disk does
        not take, is dropped and counted, and the next line written is preceded by a line saying how many.
    */
    class LogQueue
    {
    public:
        /** Lines waiting beyond this many bytes are dropped (one line alone always waits). */
        static constexpr size_t capacityBytes = 1 << 20;

        /** At unload, waiting lines get this long to reach the disk. */
        static constexpr int unloadWaitMs = 250;

        LogQueue();
        ~LogQueue();

        /** Adds a finished line (see lineFor) for the log in folder; writes it at once when the lock is free. */
        void add (const juce::File& folder, const juce::String& line);

        /** Waits up to timeoutMs until every line added so far is written or dropped; true when none waits. */
        bool flush (int timeoutMs);

        /** Forgets the count of dropped lines (the log moved to another folder). */
        void forgetDropped();

        /** The one queue of the process. */
        static LogQueue& instance();

    private:
        struct Entry
        {
            juce::File folder;
            juce::String line;
            int droppedBefore = 0;   // lines lost just before this one, reported in a line of their own
        };

        // The entries at the front of the queue that go to one folder, as the lines to write.
        struct Run
        {
            juce::File folder;
            size_t entries = 0;
            std::vector<juce::String> lines;
            std::vector<int> droppedReported;   // per line: the count a report line gives, 0 for an entry's own line
        };

        void writeWaiting (int stopDescriptor);
        bool writeFrontRun (int stopDescriptor);
        Run frontRun();
        void finishRun (const Run& run, size_t linesWritten);
        void stopWriting();

        std::mutex mutex;
        std::condition_variable written;   // after the writer lets go
        std::deque<Entry> waiting;
        size_t waitingBytes = 0;
        int dropped = 0;                   // lost after the last entry: the next one added reports them
        bool writing = false;              // one thread writes at a time, from the front of the queue

        // Last, so that the thread stops before anything it uses goes.
        settings::BackgroundWriter thread;

        JUCE_DECLARE_NON_COPYABLE (LogQueue)
    };
}
