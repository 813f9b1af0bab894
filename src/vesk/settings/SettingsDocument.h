#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The settings file on disk: JUCE's XML property form (a "PROPERTIES" root holding one "VALUE" element
    per key, with "name" and "val"), read with the guards every outside text gets. What is read writes back
    as a file that reads the same, and nothing is written that would not read. */
namespace vesk::settings
{
    /** Which file was read: a written file replaces the old one by a rename, so the identity changes
        with every write, whoever wrote it. */
    struct FileStamp
    {
        bool exists = false;
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0, modifiedNs = 0, changedNs = 0;

        bool operator== (const FileStamp& other) const noexcept;
        bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    };

    FileStamp stampOf (const juce::File& file);

    struct DiskSettings
    {
        enum class State
        {
            missing,    // no file (or an empty one): every key has its default
            read,       // values holds what the file holds
            damaged,    // not a settings document (problem says why): keep it aside, use the defaults
            blocked     // can't be read or replaced (a folder with content, no permission): leave it alone
        };

        State state = State::missing;
        juce::StringPairArray values { false };
        juce::String problem;
        FileStamp stamp;
    };

    /** Reads the file without ever waiting on it (a FIFO, say) or trusting its text. */
    DiskSettings readSettingsFile (const juce::File& file);

    /** Reads a settings document from its bytes (the state is missing, read or damaged). */
    DiskSettings readSettingsBytes (const void* data, size_t size);

    /** The document's bytes for these values, or nothing when they would make a larger file than a settings
        file may be (readSettingsFile would refuse it). */
    std::optional<juce::MemoryBlock> settingsFileBytes (const juce::StringPairArray& values);

    enum class WriteResult
    {
        written,
        tooLarge,   // nothing written: the values would not read back
        failed      // the folder or the file could not be written
    };

    /** Replaces the file with these values in one step (a temporary file renamed over it). */
    WriteResult writeSettingsFile (const juce::File& file, const juce::StringPairArray& values);

    /** Moves a damaged file aside as "settings.damaged.xml", or "settings.damaged-2.xml" and on when that
        is taken: never over another file. Returns the new file, or File() when it could not be moved. */
    juce::File setAside (const juce::File& file);
}
