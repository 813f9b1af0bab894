#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's log: "quarel.log" in the "logs" folder beside the settings, with two rotated copies. */
namespace vesk::log
{
    /** A log file that a new line would take past this size is rotated first. */
    inline constexpr juce::int64 maxFileBytes = 1048576;

    /** The log folder: the override when one is set, else "logs" inside the settings folder. Not created here. */
    juce::File folder();

    /** Points the log at another folder (tests); an empty File returns to the default. */
    void setFolderOverride (const juce::File& newFolder);

    /** "quarel.log" in the log folder. */
    juce::File file();

    /** The name of the n-th rotated copy: "quarel.<n>.log" (1 the previous file, 2 the one before). */
    juce::String rotatedName (int n);

    /** Appends "YYYY-MM-DD HH:MM:SS message\n" (local time; CR and LF in the message become spaces) from any
        thread but the audio thread. Rotates when the line would take the file past maxFileBytes; in a folder
        that cannot be locked, where rotating is not safe, drops the line instead.
        Never waits for another process: while one holds the log folder's lock, the line is written off the
        caller's thread once it lets go. A line that cannot be written is dropped, and the next line written
        (or, when none comes, the note that flush writes) says how many were and why: another process held
        the folder, the size limit of a log that cannot be rotated, a failed write. Logging never fails its
        caller. */
    void append (const juce::String& message);

    /** Waits up to timeoutMs until every line appended so far is written or dropped, and the note on the dropped
        ones is written if there is room; true when none waits. */
    bool flush (int timeoutMs);
}
