#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk::text
{
/** Writes the bytes to a hidden temporary file beside the target, flushes it to the disk and renames
    it over the target in one step; on any failure the temporary file goes and the target is untouched.
    Without replaceExisting an existing target makes it fail. Without flushToDisk the rename still replaces
    the whole file at once, but a power cut may lose the change (the disk flush can take a loaded disk long).
    A failure leaves errno as the failed step set it. */
bool writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes, bool replaceExisting = true,
                          bool flushToDisk = true);

/** Straight after a failed writeFileAtomically: whether the disk, or the user's share of it, was full.
    It reads errno, so nothing may run in between. */
bool failedForLackOfSpace();

/** The whole content of a regular file of at most maxBytes; nothing for anything else. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);

/** Renames source to target unless target exists: never replaces a file. */
bool renameWithoutReplacing (const juce::File& source, const juce::File& target);

/** True when both paths exist and lead to one file (the same file by another letter case, say). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** The file that a path leads to: each symbolic link on the way followed (a relative one from its own folder),
    so that a file written there replaces what the link names and the link stays a link (a dotfiles manager's
    settings). The path itself when it is no link, or when its links go round in a circle. */
juce::File followLinks (const juce::File& file);

/** Makes the folder, and any missing folder above it, readable and writable by the user alone (0700) from the
    moment it exists; folders already there keep their modes. True when the folder exists afterwards. */
bool createPrivateFolder (const juce::File& folder);

/** The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. */
juce::File userDataFolder();

/** Moves the file to the user's trash, the folder Trash in userDataFolder (creating the trash when missing), else deletes it. */
bool moveToTrashOrDelete (const juce::File& file);
}
