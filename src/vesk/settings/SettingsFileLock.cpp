#include "SettingsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vesk::settings
{
SettingsFileLock::SettingsFileLock (const juce::File& lockFile, int timeoutMs)
{
    lockFile.getParentDirectory().createDirectory();

    // Read-only is enough for flock, and keeps working on a lock file someone made read-only.
    descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }

        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK || juce::Time::getMillisecondCounter() >= deadline)
            return;

        juce::Thread::sleep (2);
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor < 0)
        return;

    if (locked)
        ::flock (descriptor, LOCK_UN);

    ::close (descriptor);
}
}
