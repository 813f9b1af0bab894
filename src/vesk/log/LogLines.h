#pragma once

#include "LostLines.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The text of a log line and how lines go into "quarel.log". */
namespace vesk::log
{
    /** Lines stop this far short of maxFileBytes: the room is kept for the notes on lines left out where the log
        cannot be rotated (a folder that cannot be locked or written). A note runs to about 250 bytes; this holds
        one from each of a few processes. */
    inline constexpr juce::int64 noteRoomBytes = 1024;

    /** A line on its way into the file, or a note on lost lines together with the line it precedes (the two
        go in one write, or neither does). A closing note, one that no line follows, may use the room kept for
        notes. */
    struct PendingLine
    {
        juce::String text;
        bool closingNote = false;
    };

    /** How far a run of lines got: how many were written whole and, when not all, why the next one was not. */
    struct WrittenLines
    {
        size_t count = 0;
        LossCause stoppedBy = LossCause::failedWrite;
    };

    /** "YYYY-MM-DD HH:MM:SS message\n" in local time; CR and LF in the message become spaces. */
    juce::String lineFor (const juce::String& message, juce::Time when);

    /** Appends the lines (each ending in LF) to "quarel.log" in folder, in order, each in one write. A line
        that would take the file past maxFileBytes - noteRoomBytes (a closing note: past maxFileBytes) is
        written only after a rotation. With mayRotate (the caller holds the folder's lock) the file is rotated
        then; without it no rotation is safe. A line that the file cannot take, unrotated or where the rotation
        failed, is not written: the log stops at the limit instead of growing. With mayRotate a file that may
        not be written (made read-only) is rotated too, so that the lines go on into a new one.
        A line always starts a line of its own, even after one that a full disk cut short.
        The first line not written ends the run. */
    WrittenLines writeLines (const juce::File& folder, const std::vector<PendingLine>& lines, bool mayRotate);
}
