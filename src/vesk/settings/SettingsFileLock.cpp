#include "SettingsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::settings
{
namespace
{
    // A holder that unlocks without closing the file raises no event; past this, the lock is tried anyway.
    constexpr int unnoticedReleaseMs = 500;

    void drain (int descriptor)
    {
        char buffer[4096];
        while (::read (descriptor, buffer, sizeof (buffer)) > 0) {}
    }

    struct CloseWatch
    {
        explicit CloseWatch (const juce::File& file)
            : descriptor (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            if (descriptor >= 0)
                ::inotify_add_watch (descriptor, file.getFullPathName().toRawUTF8(),
                                     IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF | IN_MOVE_SELF);
        }

        ~CloseWatch()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }

        const int descriptor;
    };
}

SettingsFileLock::SettingsFileLock (const juce::File& lockFile)
    : file (lockFile)
{
    reopen();
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor < 0)
        return;

    if (locked)
        ::flock (descriptor, LOCK_UN);

    ::close (descriptor);
}

bool SettingsFileLock::reopen()
{
    if (descriptor >= 0)
        ::close (descriptor);

    file.getParentDirectory().createDirectory();

    // Read-only is enough for flock, and keeps working on a lock file someone made read-only.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    return descriptor >= 0;
}

bool SettingsFileLock::stillNamesOurFile() const
{
    struct stat ours {}, named {};
    return ::fstat (descriptor, &ours) == 0 && ::stat (file.getFullPathName().toRawUTF8(), &named) == 0
        && ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
}

bool SettingsFileLock::tryLock()
{
    while (! locked && descriptor >= 0)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        // Someone deleted or replaced the lock file while we opened it: a lock on the old one excludes nobody.
        if (stillNamesOurFile())
        {
            locked = true;
            break;
        }

        ::flock (descriptor, LOCK_UN);
        if (! reopen())
            return false;
    }
    return locked;
}

bool SettingsFileLock::waitForLock (int stopDescriptor)
{
    for (;;)
    {
        // Watching before trying: a release between the try and the wait still wakes us.
        const CloseWatch watch (file);
        if (tryLock())
            return true;
        if (descriptor < 0)
            return false;

        pollfd waits[2] = { { stopDescriptor, POLLIN, 0 }, { watch.descriptor, POLLIN, 0 } };
        const auto ready = ::poll (waits, watch.descriptor >= 0 ? 2 : 1, unnoticedReleaseMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if ((waits[0].revents & POLLIN) != 0)
            return false;
        if (watch.descriptor >= 0 && (waits[1].revents & POLLIN) != 0)
            drain (watch.descriptor);
    }
}
}
