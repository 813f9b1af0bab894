#include "LogFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vesk::log
{
LogFolderLock::LogFolderLock (const juce::File& folder)
{
    descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;

    // A writer holds it for one line only: waiting in the kernel costs nothing and wakes at once.
    int result = 0;
    do
        result = ::flock (descriptor, LOCK_EX);
    while (result != 0 && errno == EINTR);

    locked = result == 0;
}

LogFolderLock::~LogFolderLock()
{
    if (descriptor < 0)
        return;

    if (locked)
        ::flock (descriptor, LOCK_UN);

    ::close (descriptor);
}
}
