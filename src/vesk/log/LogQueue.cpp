#include "LogQueue.h"

#include "LogFolderLock.h"

#include <chrono>

namespace vesk::log
{
LogQueue::LogQueue()
    : thread ("QUAREL log", [this] (int stopDescriptor)
      {
          if (claimWriting())
              writeWaiting (stopDescriptor);
      })
{
}

LogQueue::~LogQueue()
{
    if (flush (unloadWaitMs))
        return;

    // Another process still holds the folder, and an unload cannot wait for it: what waits is appended past
    // its hold, as in a folder that cannot be locked (never rotated), and what finds no room is counted in
    // the closing note.
    thread.stop();
    pastTheHolder = true;
    if (claimWriting())
        writeWaiting (-1);
    if (queueClosingNote())
        writeWaiting (-1);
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
        // Lines pile up only while another process holds the folder.
        if (! waiting.empty() && waitingBytes + bytes > capacityBytes)
        {
            dropped.add (LossCause::lockedElsewhere);
            droppedFolder = folder;
            return;
        }

        waiting.push_back ({ folder, line, dropped });
        waitingBytes += bytes;
        dropped = {};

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
    if (! waitUntilWritten (deadline))
        return false;

    // Tried once: a note that finds no room either stays counted for the next line written.
    if (queueClosingNote())
        writeWaiting (-1);
    return waitUntilWritten (deadline);
}

bool LogQueue::waitUntilWritten (std::chrono::steady_clock::time_point deadline)
{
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

bool LogQueue::claimWriting()
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (writing || waiting.empty())
        return false;
    writing = true;
    return true;
}

void LogQueue::forgetDropped()
{
    const std::lock_guard<std::mutex> guard (mutex);
    dropped = {};
}

// Lines dropped with none after them (a log stopped at its size limit, a host logging nothing more) are
// reported by a note of their own. True when the caller is to write it.
bool LogQueue::queueClosingNote()
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (! dropped.any())
        return false;

    waiting.push_back ({ droppedFolder, {}, dropped });
    dropped = {};
    if (writing)
        return false;
    writing = true;
    return true;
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
    if (run.lines.empty())
        return false;

    if (run.folder.createDirectory().failed())
    {
        finishRun (run, {});
        return true;
    }

    LogFolderLock lock (run.folder);
    if (! lock.tryLock() && lock.isHeldElsewhere() && ! pastTheHolder)
    {
        if (stopDescriptor < 0 || (! lock.waitForLock (stopDescriptor) && lock.isHeldElsewhere()))
        {
            stopWriting();
            if (stopDescriptor < 0)
                thread.wake();
            return false;
        }
    }

    // Unlocked (a folder that cannot be locked at all, or one still held elsewhere at unload), only the append
    // is safe: the file is not rotated, and lines stop at the limit, where the holder's hold is what lost them.
    auto outcome = writeLines (run.folder, run.lines, lock.isLocked());
    if (! lock.isLocked() && lock.isHeldElsewhere() && outcome.stoppedBy == LossCause::sizeLimit)
        outcome.stoppedBy = LossCause::lockedElsewhere;
    finishRun (run, outcome);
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

        const auto note = entry.droppedBefore.any() ? lineFor (entry.droppedBefore.note(), now) : juce::String();
        run.lines.push_back ({ note + entry.line, entry.line.isEmpty() });
        run.reported.push_back (entry.droppedBefore);
    }
    return run;
}

// Only the writer takes entries off the front: those of this run are still the first ones. What was not
// written is reported before the next line: an entry's line by the cause that stopped the run, its note by
// the causes it gave.
void LogQueue::finishRun (const Run& run, WrittenLines outcome)
{
    LostLines lost;
    for (size_t i = outcome.count; i < run.lines.size(); ++i)
    {
        lost.add (run.reported[i]);
        if (! run.lines[i].closingNote)
            lost.add (outcome.stoppedBy);
    }

    const std::lock_guard<std::mutex> guard (mutex);
    for (size_t i = 0; i < run.lines.size(); ++i)
    {
        waitingBytes -= waiting.front().line.getNumBytesAsUTF8();
        waiting.pop_front();
    }

    if (waiting.empty())
    {
        dropped.add (lost);
        if (lost.any())
            droppedFolder = run.folder;
    }
    else
        waiting.front().droppedBefore.add (lost);
    written.notify_all();
}

void LogQueue::stopWriting()
{
    const std::lock_guard<std::mutex> guard (mutex);
    writing = false;
    written.notify_all();
}
}
