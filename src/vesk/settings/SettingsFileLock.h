#pragma once

#include <juce_core/juce_core.h>

namespace vesk::settings
{
    /** An exclusive flock on the lock file beside the settings file, per user and per file (unlike JUCE's
        InterProcessLock). Every process of ours writes the settings file only while holding it.
        Nothing here polls: waitForLock sleeps until a holder closes the lock file (inotify), then tries again. */
    class SettingsFileLock
    {
    public:
        /** Opens the lock file, creating it and its folder when missing; does not lock. */
        explicit SettingsFileLock (const juce::File& lockFile);

        /** Unlocks and closes. */
        ~SettingsFileLock();

        /** False when the lock file could not be opened: then the lock can't be had at all. */
        bool isOpen() const noexcept { return descriptor >= 0; }

        bool isLocked() const noexcept { return locked; }

        /** Takes the lock if it is free now; never waits. */
        bool tryLock();

        /** Waits until the lock is ours (true), or until stopDescriptor becomes readable or the lock file
            can't be used any more (false). */
        bool waitForLock (int stopDescriptor);

    private:
        bool reopen();
        bool stillNamesOurFile() const;

        const juce::File file;
        int descriptor = -1;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
    };
}
