#pragma once

#include <juce_core/juce_core.h>

namespace vesk::online
{
    /** What the last successful update check found; empty when it found no newer version. */
    struct UpdateInfo
    {
        juce::String latest;     // the newest version, "latest"
        juce::String released;   // its release date as written, "released"; may be empty
        juce::String download;   // the download link for this platform, "download" then "linux"
        juce::StringArray notes; // one entry per release note, "notes"
        bool critical = false;   // "critical"
    };

    /** The update checker's state. */
    enum class UpdateState : int
    {
        none = 0,            // no check has ended in this process
        upToDate = 1,        // the last check found no newer version
        updateAvailable = 2, // the last check found a newer version
        failed = 3           // the last check got no valid document
    };
}
