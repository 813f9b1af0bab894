/*
 * Saves, renames, re-describes and deletes user preset files in the presets folder. Renames and
 * deletions also carry through to the favourites and recent lists. Save and rename pass names
 * through sanitisePresetName and then userPresetFile, whose empty File marks a name that can't be
 * used. Failed writes are told apart by failedWriteStatus, asked right after the write, as either
 * a full disk or an unwritable file.
 */
#include "UserPresetFiles.h"

#include "PresetFile.h"
#include "PresetFolder.h"
#include "PresetLists.h"
#include "PresetNames.h"
#include "vesk/log/LogFile.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/text/FileSafety.h"

#include <cstdio>

namespace ostival::presets
{
using vesk::text::isSameFile;
using vesk::text::moveToTrashOrDelete;
using vesk::text::renameWithoutReplacing;
using vesk::text::writeFileAtomically;

namespace
{
    void renameKeys (const juce::String& oldName, const juce::String& newName)
    {
        // An empty new name makes replaceInList drop the old key instead of renaming it;
        // deleteUserPresetFile uses this.
        const auto newKey = newName.isEmpty() ? juce::String() : presetKey (true, newName);
        replaceInList (vesk::settings::keys::favourites, presetKey (true, oldName), newKey);
        replaceInList (vesk::settings::keys::recentPresets, presetKey (true, oldName), newKey);
    }

    bool moveFile (const juce::File& source, const juce::File& target)
    {
        // On a file system that ignores letter case the target is the source itself.
        if (isSameFile (source, target))
            return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
        return renameWithoutReplacing (source, target);
    }
}

SaveStatus failedWriteStatus()
{
    return vesk::text::failedForLackOfSpace() ? SaveStatus::diskFull : SaveStatus::notWritable;
}

bool updatePresetMeta (const juce::String& name, const PresetMeta& meta, SaveStatus* writeFailure)
{
    const auto file = userPresetFile (name);
    auto record = readPresetFile (file);
    if (! record.has_value())
        return false;

    record->meta = meta;
    // Joining with "," and splitting again trims, lower-cases and de-duplicates the tags:
    // ["#Bass", "bass"] becomes ["bass"].
    record->meta.tags = splitTags (meta.tags.joinIntoString (","));
    if (writePresetFile (file, *record))
        return true;

    if (writeFailure != nullptr)
        *writeFailure = failedWriteStatus();
    return false;
}

SaveStatus saveUserPresetFile (const PresetRecord& record, bool overwrite, juce::String& savedName)
{
    const auto name = sanitisePresetName (record.name);
    const auto file = userPresetFile (name);
    // An empty File means no usable file name is left after sanitising.
    if (file == juce::File())
        return SaveStatus::noName;

    // The folder is created on first save; isDirectory catches a path that exists but is not a
    // folder.
    if (! presetsFolder().createDirectory().wasOk() || ! presetsFolder().isDirectory())
        return SaveStatus::notWritable;

    if (file.exists() && ! overwrite)
        return SaveStatus::exists;

    auto named = record;
    named.name = name;
    // Nothing to write only for a description far longer than the editor takes.
    const auto bytes = presetFileBytes (named);
    if (! bytes.has_value())
        return SaveStatus::notWritable;
    if (! writeFileAtomically (file, *bytes, overwrite))
    {
        const auto failure = failedWriteStatus();
        // When the write failed without overwrite and a file of that name now exists, it appeared
        // after the check above, so "exists" is reported instead of a disk error.
        return file.exists() && ! overwrite ? SaveStatus::exists : failure;
    }

    savedName = name;
    return SaveStatus::saved;
}

juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName)
{
    const auto name = sanitisePresetName (newName);
    const auto source = userPresetFile (oldName);
    const auto target = userPresetFile (name);
    if (target == juce::File() || ! source.existsAsFile())
        return {};

    // Source and target differ whenever the name changed, letter case included; when they are
    // equal, only the stored name is rewritten.
    const bool moves = source != target;
    // A target that is the source itself, as in a case-only rename on a case-insensitive file
    // system, is allowed; any other existing file blocks the rename.
    if (moves && target.exists() && ! isSameFile (source, target))
        return {};

    const auto original = readPresetFile (source);
    if (! original.has_value())
        return {};

    auto renamed = *original;
    renamed.name = name;
    // The stored name is rewritten in place before the move, so a failed write leaves the file
    // untouched under its old name.
    if (! writePresetFile (source, renamed))
        return {};

    if (moves && ! moveFile (source, target))
    {
        // After a failed move the original record is written back, so the file name and the stored
        // name agree again.
        writePresetFile (source, *original);
        return {};
    }

    // The list keys change only after the file has its new name.
    renameKeys (oldName, name);
    return name;
}

bool deleteUserPresetFile (const juce::String& name)
{
    const auto file = userPresetFile (name);
    if (! file.existsAsFile() || ! moveToTrashOrDelete (file))
    {
        vesk::log::append ("User preset not deleted: " + file.getFullPathName()
                           + (file.existsAsFile() ? " could be neither moved to the trash nor deleted" : " is gone"));
        return false;
    }

    // An empty new name removes the preset's keys from the favourites and recent lists.
    renameKeys (name, {});
    return true;
}
}
