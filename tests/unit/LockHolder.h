#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Another process holding an flock on a file or folder (a stopped host, a backup tool): flock(1) from util-linux
// runs a shell that keeps the lock until release() or, at the latest, maxHoldSeconds.
// Spawned without a fork, so that the test process's own timings do not pay for copying its pages afterwards.
class LockHolder
{
public:
    static constexpr int maxHoldSeconds = 30;

    explicit LockHolder (const juce::File& lockedPath)
        : path (lockedPath),
          releaseFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-release-" + juce::Uuid().toString()))
    {
        const juce::String wait ("i=0; while [ ! -e \"$0\" ] && [ $i -lt " + juce::String (maxHoldSeconds * 20)
                                 + " ]; do sleep 0.05; i=$((i+1)); done");
        const juce::StringArray args { "/usr/bin/flock", path.getFullPathName(), "/bin/sh", "-c", wait, releaseFile.getFullPathName() };

        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back (const_cast<char*> (arg.toRawUTF8()));
        argv.push_back (nullptr);

        if (juce::File (args[0]).existsAsFile() && ::posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
            started = waitUntilHeld();
    }

    ~LockHolder()
    {
        release();
        releaseFile.deleteFile();
    }

    /** True once the other process holds the lock. */
    bool holds() const { return started; }

    /** Lets go: the holder exits. */
    void release()
    {
        if (pid <= 0)
            return;
        releaseFile.create();
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = 0;
        started = false;
    }

private:
    bool isLockedElsewhere() const
    {
        const int fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool busy = ::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close (fd);   // closing drops a lock we took
        return busy;
    }

    bool waitUntilHeld() const
    {
        for (int waited = 0; waited < 10000; waited += 5)
        {
            if (isLockedElsewhere())
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }

    const juce::File path, releaseFile;
    pid_t pid = 0;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (LockHolder)
};
