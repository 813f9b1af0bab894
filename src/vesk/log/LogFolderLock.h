#pragma once

#include <juce_core/juce_core.h>

namespace vesk::log
{
    /**
        An exclusive lock on the log folder shared by every process of this user, held for the object's
        lifetime: the size check, a rotation and the writes of a run of lines then happen as one step even when
        two hosts log at once. The lock is an flock on the folder itself, so the folder holds no lock file,
        and the system drops it when a process dies holding it.
        Nothing here waits for another process unasked: a stopped host or a hung network home may hold it.
    */
    class LogFolderLock
    {
    public:
        /** Opens the folder; does not lock. */
        explicit LogFolderLock (const juce::File& folder);
        ~LogFolderLock();

        /** False when the folder could not be opened: then the lock can't be had at all. */
        bool isOpen() const noexcept { return descriptor >= 0; }

        bool isLocked() const noexcept { return locked; }

        /** True when the last try failed because another process (or another open of the folder) holds it. */
        bool isHeldElsewhere() const noexcept { return heldElsewhere; }

        /** Takes the lock if it is free now; never waits. */
        bool tryLock();

        /** Tries again and again, at growing intervals, until the lock is ours (true), or until stopDescriptor
            becomes readable or the lock can't be had at all (false). */
        bool waitForLock (int stopDescriptor);

    private:
        int descriptor = -1;
        bool locked = false;
        bool heldElsewhere = false;   // the last try failed because someone holds the lock

        JUCE_DECLARE_NON_COPYABLE (LogFolderLock)
    };
}
