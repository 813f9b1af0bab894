#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The text of a log line and how lines go into "quarel.log". */
namespace vesk::log
{
    /** "YYYY-MM-DD HH:MM:SS message\n" in local time; CR and LF in the message become spaces. */
    juce::String lineFor (const juce::String& message, juce::Time when);

    /** Appends the lines (each ending in LF) to "quarel.log" in folder, in order, each in one write. With
        mayRotate (the caller holds the folder's lock) the file is rotated first when a line would take it
        past maxFileBytes; without it no rotation is safe, and a line that would take the file past
        maxFileBytes is not written: an unlocked log stops at the limit instead of growing.
        A line always starts a line of its own, even after one that a full disk cut short.
        Returns how many lines were written whole; the first failed write ends the run. */
    size_t writeLines (const juce::File& folder, const std::vector<juce::String>& lines, bool mayRotate);
}
