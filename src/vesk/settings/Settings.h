#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/**
    The per-user settings file, shared by every instance in the process, by both deliverables and by every
    other process that runs them. It lives in ~/.config/Vesk DSP/QUAREL EQ/settings.xml (JUCE's XML property form).

    Reading:  vesk::settings::file()->getBoolValue (key, default)   (or the helpers in SettingsKeys.h)
    Writing:  vesk::settings::update ([] (juce::PropertySet& p) { p.setValue (key, value); });

    file() is a copy in memory: it follows the file on disk (another process's writes show at the next read)
    plus this process's changes that are not on disk yet. Only update() writes the file, always holding
    "settings.lock" beside it, and only for as long as it reads, edits and replaces the file. A caller never
    waits for another process: when the lock is busy, the thread "QUAREL settings" waits and writes.
    A file that can't be read as settings is kept aside as "settings.damaged.xml" and logged; the defaults apply.
*/
namespace vesk::settings
{
    /** The options of the settings file: XML, case-sensitive keys, no JUCE process lock. A new value each call. */
    juce::PropertiesFile::Options options();

    /** The process-wide settings in memory, created on first use; never null. Fetch it for each use and keep it
        no longer than one operation: JUCE's shut-down releases it and the next call rebuilds it.
        Read only: it never writes the disk, and a value set on it directly is lost at the next read. */
    juce::PropertiesFile* file();

    /** The folder that holds settings.xml (the override when one is set); not created by this call.
        The presets folder and the log folder live inside it. */
    juce::File folder();

    /** settings.xml in folder(). */
    juce::File diskFile();

    /** Points the settings at another folder (tests, sandboxes); an empty File returns to the default.
        Changes not yet written are given a moment to reach the old folder first. */
    void setFolderOverride (const juce::File& newFolder);

    /** The one way to change a setting. edit runs at once on the copy in memory (readers see the change at
        once), then again on what the file holds under the lock, and the result is written. So edit must say
        what to set, not flip what it finds: add or remove one entry of a list, set one value.
        Returns true when the change is on disk on return; false when it is still pending: the lock was busy
        (the settings thread writes it as soon as it is free) or can't be had at all (the folder is not
        writable: it is written with the next change). Never written without the lock, never dropped.
        An update made from inside edit applies to the same values. */
    bool update (const std::function<void (juce::PropertySet&)>& edit);

    /** Waits up to timeoutMs for every pending change to reach the disk; true when none is left. */
    bool flush (int timeoutMs);

    /** Releases the settings in memory when JUCE shuts down (DeletedAtShutdown), after giving pending changes
        a moment to reach the disk; the next file() rebuilds it. A host's exit (this and the unload after it)
        waits at most one second in all for another process's lock; what is still pending then is logged. */
    class Releaser : public juce::DeletedAtShutdown
    {
    public:
        Releaser() = default;
        ~Releaser() override;

        JUCE_DECLARE_NON_COPYABLE (Releaser)
    };
}
