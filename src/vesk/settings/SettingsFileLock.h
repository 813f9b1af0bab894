#pragma once

#include <juce_core/juce_core.h>

namespace vesk::settings
{
    /** An exclusive flock on a lock file, held for the object's lifetime. Per user and per file, unlike
        JUCE's InterProcessLock; waits up to timeoutMs, then gives up and lets the caller go on unlocked. */
    class SettingsFileLock
    {
    public:
        SettingsFileLock (const juce::File& lockFile, int timeoutMs);
        ~SettingsFileLock();

        bool isLocked() const noexcept { return locked; }

    private:
        int descriptor = -1;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
    };
}
