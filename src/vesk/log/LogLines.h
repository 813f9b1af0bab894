#pragma once

#include "LostLines.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The text of a log line and how lines go into "quarel.log". */
namespace vesk::log
{
    /** In a log whose folder cannot be locked, and which is therefore never rotated, lines stop this far short
        of maxFileBytes: the room is kept for the notes on the lines left out there (a note runs to about
        250 bytes; this holds one from each of a few processes). */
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

    /** Appends the lines (each ending in LF) to "quarel.log" in folder, in order, each in one write. With
        mayRotate (the caller holds the folder's lock) the file is rotated first when a line would take it
        past maxFileBytes; without it no rotation is safe, and a line that would take the file past
        maxFileBytes - noteRoomBytes (a closing note: past maxFileBytes) is not written: an unlocked log stops
        at the limit instead of growing.
        A line always starts a line of its own, even after one that a full disk cut short.
        The first line not written ends the run. */
    WrittenLines writeLines (const juce::File& folder, const std::vector<PendingLine>& lines, bool mayRotate);
}
