#include "LogQueue.h"

#include "LogFolderLock.h"
#include "LogLines.h"

#include <chrono>

namespace vesk::log
{
namespace
{
    juce::String droppedNote (int count)
    {
        return juce::String (count) + (count == 1 ? " log line" : " log lines")
             + " lost before this one: the log folder stayed locked or could not be written";
    }
}

LogQueue::LogQueue()
    : thread ("QUAREL log", [this] (int stopDescriptor)
      {
          {
              const std::lock_guard<std::mutex> guard (mutex);
              if (writing || waiting.empty())
                  return;
              writing = true;
          }
          writeWaiting (stopDescriptor);
      })
{
}

LogQueue::~LogQueue()
{
    flush (unloadWaitMs);
}

LogQueue& LogQueue::instance()
{
    static LogQueue queue;
    return queue;
}

void LogQueue::add (const juce::File& folder, const juce::String& line)
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto bytes = line.getNumBytesAsUTF8();
        if (! waiting.empty() && waitingBytes + bytes > capacityBytes)
        {
            ++dropped;
            return;
        }

        waiting.push_back ({ folder, line, dropped });
        waitingBytes += bytes;
        dropped = 0;

        // Whoever writes now writes this line too, after the ones before it.
        if (writing)
            return;
        writing = true;
    }

    writeWaiting (-1);
}

bool LogQueue::flush (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> lock (mutex);
    while (! waiting.empty())
    {
        if (! writing)
            thread.wake();
        if (written.wait_until (lock, deadline) == std::cv_status::timeout)
            return waiting.empty();
    }
    return true;
}

void LogQueue::forgetDropped()
{
    const std::lock_guard<std::mutex> guard (mutex);
    dropped = 0;
}

// One thread at a time writes, always from the front, so lines reach the file in the order they were added.
// On a caller's thread (no stopDescriptor) nothing waits for the lock: a held lock leaves the lines to the
// thread, which waits for it until it is stopped.
void LogQueue::writeWaiting (int stopDescriptor)
{
    while (writeFrontRun (stopDescriptor)) {}
}

bool LogQueue::writeFrontRun (int stopDescriptor)
{
    const auto run = frontRun();
    if (run.entries == 0)
        return false;

    if (run.folder.createDirectory().failed())
    {
        finishRun (run, 0);
        return true;
    }

    LogFolderLock lock (run.folder);
    if (! lock.tryLock() && lock.isHeldElsewhere())
    {
        if (stopDescriptor < 0 || (! lock.waitForLock (stopDescriptor) && lock.isHeldElsewhere()))
        {
            stopWriting();
            if (stopDescriptor < 0)
                thread.wake();
            return false;
        }
    }

    // Unlocked (a folder that cannot be locked at all), only the append is safe: the file is not rotated, and
    // lines stop at the limit.
    finishRun (run, writeLines (run.folder, run.lines, lock.isLocked()));
    return true;
}

LogQueue::Run LogQueue::frontRun()
{
    const std::lock_guard<std::mutex> guard (mutex);
    Run run;
    if (waiting.empty())
    {
        writing = false;
        written.notify_all();
        return run;
    }

    run.folder = waiting.front().folder;
    const auto now = juce::Time::getCurrentTime();
    for (const auto& entry : waiting)
    {
        if (entry.folder != run.folder)
            break;

        if (entry.droppedBefore > 0)
        {
            run.lines.push_back (lineFor (droppedNote (entry.droppedBefore), now));
            run.droppedReported.push_back (entry.droppedBefore);
        }
        run.lines.push_back (entry.line);
        run.droppedReported.push_back (0);
        ++run.entries;
    }
    return run;
}

// Only the writer takes entries off the front: those of this run are still the first ones. What was not
// written, lines and reports alike, is reported before the next line.
void LogQueue::finishRun (const Run& run, size_t linesWritten)
{
    int lost = 0;
    for (size_t i = linesWritten; i < run.lines.size(); ++i)
        lost += run.droppedReported[i] > 0 ? run.droppedReported[i] : 1;

    const std::lock_guard<std::mutex> guard (mutex);
    for (size_t i = 0; i < run.entries; ++i)
    {
        waitingBytes -= waiting.front().line.getNumBytesAsUTF8();
        waiting.pop_front();
    }

    (waiting.empty() ? dropped : waiting.front().droppedBefore) += lost;
    written.notify_all();
}

void LogQueue::stopWriting()
{
    const std::lock_guard<std::mutex> guard (mutex);
    writing = false;
    written.notify_all();
}
}
