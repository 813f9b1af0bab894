#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/**
    The per-user settings file, one object per process, shared by every instance and both deliverables.
    It lives in ~/.config/Vesk DSP/QUAREL EQ/settings.xml (JUCE's XML property form).

    Reading:  vesk::settings::file()->getBoolValue (key, default)   (or the helpers in SettingsKeys.h)
    Writing:  vesk::settings::update ([] (juce::PropertiesFile& p) { p.setValue (key, value); });
    Never write through file() directly: another process may have written the file since we read it.
*/
namespace vesk::settings
{
    /** The options of the settings object: save delay 0 (every change writes the file at once), XML,
        case-sensitive keys, no JUCE process lock. A new value each call. */
    juce::PropertiesFile::Options options();

    /** The process-wide settings object, created on first use; never null. Fetch it for each use and keep it
        no longer than one operation: JUCE's shut-down releases it and the next call reopens the file. */
    juce::PropertiesFile* file();

    /** The folder that holds settings.xml (the override when one is set); not created by this call.
        The presets folder and the log folder live inside it. */
    juce::File folder();

    /** Points the settings at another folder (tests, sandboxes); an empty File returns to the default.
        A changed folder releases the current object, which saves what it holds first. */
    void setFolderOverride (const juce::File& newFolder);

    /** Read-modify-write of the settings file, safe against other processes and threads:
        takes "settings.lock" beside the file (waits at most 1 s, then goes on), reloads the values from disk,
        runs edit on the object (each setValue is written at once), then retries a failed save.
        Returns true when the file on disk holds the result. Calls made from inside edit simply run. */
    bool update (const std::function<void (juce::PropertiesFile&)>& edit);

    /** Releases the settings object when JUCE shuts down (DeletedAtShutdown); the next file() reopens it. */
    class Releaser : public juce::DeletedAtShutdown
    {
    public:
        Releaser() = default;
        ~Releaser() override;

        JUCE_DECLARE_NON_COPYABLE (Releaser)
    };
}
