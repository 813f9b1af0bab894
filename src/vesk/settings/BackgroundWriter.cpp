/*
 * Runs a supplied work function on a lazily started named thread, with any number of wakes before
 * a run folding into one flag. stop sets a flag under the mutex, notifies the condition variable
 * and writes to the eventfd, so work waiting on that descriptor returns. wake starts the thread,
 * or starts a fresh one in a forked child.
 */
#include "BackgroundWriter.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vesk::settings
{
BackgroundWriter::BackgroundWriter (const char* name, std::function<void (int)> workToRun)
    : threadName (name),
      work (std::move (workToRun)),
      stopDescriptor (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

BackgroundWriter::~BackgroundWriter()
{
    stop();

    if (stopDescriptor >= 0)
        ::close (stopDescriptor);
}

void BackgroundWriter::stop()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // A second stop returns here, so the thread is never joined twice.
        if (stopping)
            return;
        stopping = true;
    }
    wakeUp.notify_all();

    if (stopDescriptor >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (stopDescriptor, &one, sizeof (one));
    }

    // A forked child inherits the object but not the thread: there is nothing to join.
    if (thread != nullptr && ownerProcess == (int) ::getpid())
        thread->join();
    else
        (void) thread.release();
}

void BackgroundWriter::wake()
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (stopping)
        return;

    woken = true;

    // In a forked child the inherited std::thread is released, not destroyed, since destroying a
    // joinable one would call std::terminate.
    if (thread == nullptr || ownerProcess != (int) ::getpid())
    {
        (void) thread.release();
        ownerProcess = (int) ::getpid();
        thread = std::make_unique<std::thread> ([this] { run(); });
    }

    wakeUp.notify_all();
}

void BackgroundWriter::run()
{
    ::pthread_setname_np (::pthread_self(), threadName);

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            wakeUp.wait (lock, [this] { return woken || stopping; });
            if (stopping)
                return;
            // Cleared before work runs, so a wake arriving during work brings exactly one more
            // run.
            woken = false;
        }

        work (stopDescriptor);
    }
}
}
