#include "LogFolderLock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace vesk::log
{
namespace
{
    // A writer holds the lock for a few lines, so the first tries come quickly; a holder that keeps it
    // (a stopped host) is asked ten times a second.
    constexpr int firstRetryMs = 2, longestRetryMs = 100;
}

LogFolderLock::LogFolderLock (const juce::File& folder)
    : descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

LogFolderLock::~LogFolderLock()
{
    if (descriptor < 0)
        return;

    if (locked)
        ::flock (descriptor, LOCK_UN);

    ::close (descriptor);
}

bool LogFolderLock::tryLock()
{
    while (! locked && descriptor >= 0)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            locked = true;
        else if (errno != EINTR)
        {
            heldElsewhere = errno == EWOULDBLOCK;
            break;
        }
    }
    return locked;
}

bool LogFolderLock::waitForLock (int stopDescriptor)
{
    for (int retryMs = firstRetryMs;; retryMs = std::min (retryMs * 2, longestRetryMs))
    {
        if (tryLock())
            return true;
        if (! heldElsewhere)
            return false;

        pollfd stop { stopDescriptor, POLLIN, 0 };
        if (::poll (&stop, 1, retryMs) < 0 && errno != EINTR)
            return false;
        if ((stop.revents & POLLIN) != 0)
            return false;
    }
}
}
