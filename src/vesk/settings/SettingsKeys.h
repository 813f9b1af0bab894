#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Every key of the settings file, its default, and the list form shared by favourites, recent and hidden presets. */
namespace vesk::settings
{
    namespace keys
    {
        inline constexpr const char* tooltips            = "tooltips";            // bool, default true
        inline constexpr const char* presetKeepOpen      = "presetKeepOpen";      // bool, default false
        inline constexpr const char* quickStartAtStartup = "quickStartAtStartup"; // bool, default false
        inline constexpr const char* quickStartSeen      = "quickStartSeen";      // bool, default false
        inline constexpr const char* showHiddenPresets   = "showHiddenPresets";   // bool, default false
        inline constexpr const char* hiddenPresets       = "hiddenPresets";       // list of factory preset names
        inline constexpr const char* favourites          = "favourites";          // list of preset keys ("U:..."/"F:...")
        inline constexpr const char* recentPresets       = "recentPresets";       // list of preset keys, newest first
        inline constexpr const char* checkForUpdates     = "checkForUpdates";     // bool, default true
        inline constexpr const char* lastUpdateCheck     = "lastUpdateCheck";     // ms since 1970 as text, default "0"
        inline constexpr const char* updateUrl           = "updateUrl";           // text, read only: never written by us

        /** "criticalShown_" + version: the critical-update alert for that version was shown (bool, default false). */
        juce::String criticalShown (const juce::String& version);
    }

    /** The default of a boolean key: true for tooltips and checkForUpdates, false for every other key. */
    bool boolDefault (const juce::String& key);

    /** The default text of a key: "0" for lastUpdateCheck, else empty (updateUrl's default belongs to the update checker). */
    juce::String textDefault (const juce::String& key);

    /** Reads a boolean key from the settings file with its default. */
    bool readBool (const juce::String& key);

    /** Reads a text key from the settings file with its default. */
    juce::String readText (const juce::String& key);

    /** Reads a whole number stored as text (lastUpdateCheck); a missing or non-numeric text reads as 0. */
    juce::int64 readInt64 (const juce::String& key);

    /** Stores one value through update(). Returns update()'s result. */
    bool write (const juce::String& key, const juce::var& value);

    /** Splits a stored list at LF, CR LF or CR and drops lines that are empty or only white space. */
    juce::StringArray splitList (const juce::String& text);

    /** Joins list entries with "\n", the stored form of a list. */
    juce::String joinList (const juce::StringArray& entries);

    /** Reads a list key (favourites, recentPresets, hiddenPresets) from the settings file. */
    juce::StringArray readList (const juce::String& key);

    /** Reads a list key from the given object: use inside an update() edit for a read-modify-write. */
    juce::StringArray listIn (const juce::PropertySet& props, const juce::String& key);

    /** Stores a list under a key of the given object: use inside an update() edit. */
    void setList (juce::PropertySet& props, const juce::String& key, const juce::StringArray& entries);
}
