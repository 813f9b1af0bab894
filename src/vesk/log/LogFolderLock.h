#pragma once

#include <juce_core/juce_core.h>

namespace vesk::log
{
    /**
        An exclusive lock on the log folder shared by every process of this user, held for the object's
        lifetime: the size check, a rotation and the write of one line then happen as one step even when
        two hosts log at once. The lock is an flock on the folder itself, so the folder holds no lock file,
        and the system drops it when a process dies holding it.
    */
    class LogFolderLock
    {
    public:
        /** Waits until the lock is had; isLocked() is false when the folder could not be opened or locked. */
        explicit LogFolderLock (const juce::File& folder);
        ~LogFolderLock();

        bool isLocked() const noexcept { return locked; }

    private:
        int descriptor = -1;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (LogFolderLock)
    };
}
