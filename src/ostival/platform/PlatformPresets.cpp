// The Platform's preset operations: loads and steps go through the command queue and its fade; saves,
// renames and deletes first run what is still queued, so that they act on the state the user sees.
#include "Platform.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/PresetNames.h"
#include "presets/UnreadablePresets.h"
#include "presets/UserPresetFiles.h"
#include "presets/ValueRule.h"
#include "vesk/log/LogFile.h"
#include "vesk/log/PathDisplay.h"

#include <vector>

namespace ostival
{
namespace
{
    // True only for the factory "Init": a user or file preset named "Init" does not count, so
    // makePresetRecord proposes its name and looks up its metadata as usual.
    bool isFactoryInit (const Platform::PresetIdentity& identity)
    {
        return identity.source == PresetSource::factory && identity.name == "Init";
    }

    void logRefusedPreset (const juce::File& file)
    {
        vesk::log::append ("Preset file refused: " + vesk::log::shortenPath (file.getFullPathName())
                           + " (" + presets::refusalReason (file) + ")");
    }

    // Builds the list that step walks, afresh on each call: the factory presets in factory order,
    // with hidden ones left out unless showHiddenPresets is on, then one entry per user preset
    // file, named by the file name without extension.
    std::vector<Platform::StepEntry> stepList()
    {
        const auto hidden = presets::hiddenPresets();
        const bool showHidden = presets::showHiddenPresets();

        std::vector<Platform::StepEntry> list;
        for (const auto& preset : presets::factoryPresets())
            if (showHidden || ! hidden.contains (preset.name))
                list.push_back ({ false, preset.name });

        for (const auto& file : presets::listUserPresetFiles())
            list.push_back ({ true, file.getFileNameWithoutExtension() });
        return list;
    }

    // Yields nothing for a user file that does not read, after reporting it through
    // reportSkippedPreset, so that stepTarget moves on to the next entry; a factory entry's name
    // was taken from factoryPresets by stepList, so its index is looked up in that same list.
    std::optional<Platform::Target> targetOf (const Platform::StepEntry& entry)
    {
        if (entry.isUser)
        {
            const auto file = presets::userPresetFile (entry.name);
            const auto record = presets::readPresetFile (file);
            if (! record.has_value())
            {
                presets::reportSkippedPreset (file);
                return std::nullopt;
            }
            return Platform::Target { record->values, entry.name, PresetSource::user };
        }

        const auto& preset = presets::factoryPresets()[(size_t) presets::factoryIndexOf (entry.name)];
        return Platform::Target { presets::factoryValues (preset), entry.name, PresetSource::factory };
    }
}

// Posted as big, so the load waits behind the fade while audio runs; the target is worked out when
// the command runs, so the step starts from the identity left by any load queued before it.
void Platform::step (int delta)
{
    post ([this, delta]
    {
        if (const auto target = stepTarget (delta))
        {
            applyTarget (*target);
            // Only a preset that was actually applied is added to the recent list.
            presets::addRecent (target->source == PresetSource::user, target->name);
        }
    }, true);
}

std::optional<Platform::Target> Platform::stepTarget (int delta) const
{
    const auto list = stepList();
    const auto n = (juce::int64) list.size();
    if (n == 0 || delta == 0)
        return std::nullopt;

    const auto current = presetIdentity();
    const bool currentIsUser = current.source == PresetSource::user;
    // The current preset is matched on both origin and name, so a user preset named like a factory
    // preset is found in its own part of the list.
    juce::int64 at = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].isUser == currentIsUser && list[i].name == current.name)
            at = (juce::int64) i;

    // When the current preset is not in the list (a file preset, or a hidden factory preset), this
    // start makes the step land on an end: with n = 5, delta 1 from -1 gives index 0, and delta -1
    // from 0 gives index 4.
    if (at < 0)
        at = delta > 0 ? -1 : 0;

    // A preset that can't be read is stepped over in the step's direction, so that it never walls off the
    // presets beyond it; each entry is tried at most once, so a list of unreadable files ends the search.
    const juce::int64 direction = delta > 0 ? 1 : -1;
    // The modulo is taken twice because C++ % keeps the sign of a negative left side: at = 1,
    // delta = -3, n = 5 gives -2 % 5 = -2, then (-2 + 5) % 5 = 3; a large delta also wraps, as
    // delta 12 from 0 gives 2.
    auto index = ((at + delta) % n + n) % n;
    for (juce::int64 tried = 0; tried < n; ++tried, index = (index + direction + n) % n)
        if (auto target = targetOf (list[(size_t) index]))
            return target;
    return std::nullopt;
}

bool Platform::loadPresetFile (const juce::File& file)
{
    const auto record = presets::readPresetFile (file);
    if (! record.has_value())
    {
        logRefusedPreset (file);
        return false;
    }

    const bool inside = presets::isInPresetsFolder (file);
    const auto stored = record->name.trim();
    // Inside the presets folder the file name is the name, because user presets are found by file
    // name; outside it, the trimmed stored name is used when it is not empty.
    const auto name = ! inside && stored.isNotEmpty() ? stored : file.getFileNameWithoutExtension();

    // The load is queued, so true can be returned while it still waits behind the fade.
    load ({ record->values, name, inside ? PresetSource::user : PresetSource::file });
    if (inside)
        presets::addRecent (true, name);
    return true;
}

bool Platform::loadUserPreset (const juce::String& name)
{
    // An empty name gives false without any file being read.
    return name.isNotEmpty() && loadPresetFile (presets::userPresetFile (name));
}

bool Platform::loadFactoryPreset (int index, bool addRecent)
{
    const auto& list = presets::factoryPresets();
    if (index < 0 || index >= (int) list.size())
        return false;

    const auto& preset = list[(size_t) index];
    load ({ presets::factoryValues (preset), preset.name, PresetSource::factory });
    // Init (index 0) is never added to the recent list, even when addRecent is set.
    if (addRecent && index > 0)
        presets::addRecent (false, preset.name);
    return true;
}

bool Platform::loadFactoryPresetNamed (const juce::String& name)
{
    // A name whose index falls outside the factory list gives false, with nothing loaded.
    return loadFactoryPreset (presets::factoryIndexOf (name), true);
}

bool Platform::loadInit()
{
    return loadFactoryPreset (0, false);
}

presets::PresetRecord Platform::makePresetRecord() const
{
    const auto current = presetIdentity();

    presets::PresetRecord record;
    record.name = isFactoryInit (current) ? juce::String ("My preset") : current.name;

    // A user preset keeps the metadata of its file, and an unreadable file leaves it at the
    // default; a file preset gets no metadata.
    if (current.source == PresetSource::user)
    {
        if (const auto stored = presets::readPresetFile (presets::userPresetFile (current.name)))
            record.meta = stored->meta;
    }
    else if (current.source == PresetSource::factory && ! isFactoryInit (current))
    {
        const auto index = presets::factoryIndexOf (current.name);
        if (index >= 0)
        {
            const auto& preset = presets::factoryPresets()[(size_t) index];
            record.meta = { preset.category, preset.tags, preset.description };
        }
    }

    // The values come from the parameters, not from the preset, so edits made since the load are
    // saved.
    presets::captureParameters (parameters, record.values);
    return record;
}

juce::File Platform::presetFilePath (const juce::File& chosen)
{
    // "song.txt" becomes "song.quarel"; a name already ending in ".quarel" is kept as it is.
    return chosen.hasFileExtension (".quarel") ? chosen : chosen.withFileExtension (".quarel");
}

bool Platform::savePresetFile (const juce::File& file)
{
    // A load still queued runs first, so that the values saved are the ones the user sees.
    runPending();
    if (file == juce::File() || file.isRoot())
        return false;

    const auto path = presetFilePath (file);
    auto record = makePresetRecord();
    // The file's name overrides the proposed name, so the record and its file always agree.
    record.name = path.getFileNameWithoutExtension();
    if (! presets::writePresetFile (path, record))
        return false;

    // Only a file saved into the presets folder becomes the current user preset; elsewhere the
    // identity stays and listeners are just told.
    if (presets::isInPresetsFolder (path))
        setPresetIdentity ({ record.name, PresetSource::user, currentSlot() }, true);
    else
        changes.sendChangeMessage();
    return true;
}

presets::SaveStatus Platform::saveUserPreset (const juce::String& name, const presets::PresetMeta& meta, bool overwrite)
{
    runPending();

    juce::String savedName;
    // savedName is filled in by saveUserPresetFile and may differ from name; the identity is taken
    // from it, and only when the save succeeded.
    const auto status = presets::saveUserPresetFile ({ name, meta, presets::captureValues (parameters) }, overwrite, savedName);
    if (status == presets::SaveStatus::saved)
        setPresetIdentity ({ savedName, PresetSource::user, currentSlot() }, true);
    return status;
}

presets::SaveStatus Platform::resaveCurrentUserPreset()
{
    // A load still behind the fade changes which preset is current: it runs first.
    runPending();
    const auto current = presetIdentity();
    if (current.source != PresetSource::user)
        return presets::SaveStatus::noName;

    const auto file = presets::userPresetFile (current.name);
    const auto stored = presets::readPresetFile (file);
    if (! stored.has_value())
        return presets::SaveStatus::noName;

    // Written to the very file that was read: making "Bass." a legal name again would overwrite "Bass".
    if (! presets::writePresetFile (file, { current.name, stored->meta, presets::captureValues (parameters) }))
        return presets::failedWriteStatus();

    setPresetIdentity ({ current.name, PresetSource::user, currentSlot() }, true);
    return presets::SaveStatus::saved;
}

bool Platform::editUserPresetMeta (const juce::String& name, const presets::PresetMeta& meta, presets::SaveStatus* writeFailure)
{
    // Queued commands are not run first, and the change message is sent even when the update
    // fails, so that views read the metadata again either way.
    const bool updated = presets::updatePresetMeta (name, meta, writeFailure);
    changes.sendChangeMessage();
    return updated;
}

bool Platform::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    runPending();

    // The name actually used comes back from renameUserPresetFile; empty means the rename failed
    // and nothing was touched.
    const auto renamed = presets::renameUserPresetFile (oldName, newName);
    if (renamed.isEmpty())
        return false;

    PresetIdentity next;
    {
        const juce::ScopedLock sl (lock);
        for (auto& s : slots)
            if (s.filled && s.source == PresetSource::user && s.name == oldName)
                s.name = renamed;
        // The identity is copied under the lock and set outside it, through setPresetIdentity,
        // which tells listeners and the host.
        next = identity;
    }

    if (next.source == PresetSource::user && next.name == oldName)
        next.name = renamed;
    setPresetIdentity (next, true);
    return true;
}

bool Platform::deleteUserPreset (const juce::String& name)
{
    runPending();

    if (! presets::deleteUserPresetFile (name))
        return false;

    auto next = presetIdentity();
    // The deleted preset's state stays in force under the same name, now as a file preset, so
    // nothing points to the missing file; the A/B slots are left as they are.
    if (next.source == PresetSource::user && next.name == name)
        next.source = PresetSource::file;
    setPresetIdentity (next, true);
    return true;
}
}
