#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's log: "quarel.log" in the "logs" folder beside the settings, with two rotated copies. */
namespace vesk::log
{
    /** No log file passes this size (a line that would take it past noteRoomBytes short of it rotates it
        first). */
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
        thread but the audio thread. Rotates when the line would take the file past the limit for lines, or
        when the file may not be written (made read-only); in a folder that cannot be locked, where rotating
        is not safe, or one where the rotation fails, drops the line instead.
        Never waits for another process: while one holds the log folder's lock, the line is written off the
        caller's thread once it lets go (at unload, after a short wait, without the lock). A line that cannot
        be written is dropped, and the next line written (or, when none comes, the note that flush writes) says
        how many were and why: another process held the folder, the size limit of a log that cannot be
        rotated, a rotation that failed, a failed write. Logging never fails its caller. */
    void append (const juce::String& message);

    /** Waits up to timeoutMs until every line appended so far is written or dropped, and the note on the dropped
        ones is written if there is room; true when none waits. */
    bool flush (int timeoutMs);
}
