/*
 * Keeps the favourites, recent and hidden preset lists in the settings file. Reads return the
 * stored list as it is. Every change goes through editList, which hands an edit the list as it
 * stands inside one settings update and writes it back only when the edit returns true. Most edits
 * add, remove or replace single keys on that fresh list. saveList and setFavourites instead
 * replace the whole list.
 */
#include "PresetLists.h"

#include "FactoryPresets.h"
#include "PresetNames.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsKeys.h"

namespace ostival::presets
{
namespace keys = vesk::settings::keys;

namespace
{
    // Each edit runs on what the file holds under the settings lock, so it must name the change itself
    // (add this key, drop that one), never carry a whole list read earlier: another process's entries stay.
    using ListEdit = std::function<bool (juce::StringArray&)>;

    void editList (const juce::String& key, ListEdit edit)
    {
        vesk::settings::update ([key, edit = std::move (edit)] (juce::PropertySet& settings)
        {
            auto entries = vesk::settings::listIn (settings, key);
            // A false return means the edit found nothing to change, so the settings are left
            // unwritten.
            if (edit (entries))
                vesk::settings::setList (settings, key, entries);
        });
    }
}

juce::StringArray loadList (const juce::String& key)
{
    return vesk::settings::readList (key);
}

void saveList (const juce::String& key, const juce::StringArray& entries)
{
    editList (key, [entries] (juce::StringArray& list)
    {
        list = entries;
        return true;
    });
}

void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry)
{
    // Without this the old entry would count as already listed and be removed: replacing "U:Bass"
    // with "U:Bass" would drop it.
    if (oldEntry == newEntry)
        return;

    editList (key, [oldEntry, newEntry] (juce::StringArray& list)
    {
        const int index = list.indexOf (oldEntry);
        if (index < 0)
            return false;

        // An empty newEntry, as deleteUserPresetFile passes, or one already present removes the
        // old entry instead. So the replacement adds neither a blank nor a second copy.
        if (newEntry.isNotEmpty() && ! list.contains (newEntry))
            list.set (index, newEntry);
        else
            list.remove (index);
        return true;
    });
}

juce::StringArray recentPresets() { return loadList (keys::recentPresets); }
juce::StringArray favourites() { return loadList (keys::favourites); }
juce::StringArray hiddenPresets() { return loadList (keys::hiddenPresets); }

void addRecent (bool isUser, const juce::String& name)
{
    if (! isUser && name == "Init")
        return;

    editList (keys::recentPresets, [key = presetKey (isUser, name)] (juce::StringArray& list)
    {
        // removeString drops every copy of the key, so a preset opened again moves to the front
        // instead of appearing twice.
        list.removeString (key);
        list.insert (0, key);
        // With ten keys already listed, inserting an eleventh at the front drops the oldest one at
        // the end.
        while (list.size() > maxRecentPresets)
            list.remove (list.size() - 1);
        return true;
    });
}

void setFavourites (const juce::StringArray& entries)
{
    juce::StringArray unique;
    for (const auto& key : entries)
        if (key.isNotEmpty())
            unique.addIfNotAlreadyThere (key);

    saveList (keys::favourites, unique);
}

void setFavourite (const juce::String& key, bool favourite)
{
    if (key.trim().isEmpty())
        return;

    editList (keys::favourites, [key, favourite] (juce::StringArray& list)
    {
        // The list is already in the wanted state, so nothing is written.
        if (favourite == list.contains (key))
            return false;

        if (favourite)
            list.add (key);
        else
            list.removeString (key);
        return true;
    });
}

void setHidden (const juce::String& factoryName, bool hidden)
{
    // factoryIndexOf gives a negative index for a name that is not in the factory table.
    if (factoryName == "Init" || factoryIndexOf (factoryName) < 0)
        return;

    editList (keys::hiddenPresets, [factoryName, hidden] (juce::StringArray& list)
    {
        if (hidden)
            list.addIfNotAlreadyThere (factoryName);
        else
            list.removeString (factoryName);
        return true;
    });
}

bool showHiddenPresets()
{
    return vesk::settings::readBool (keys::showHiddenPresets);
}

void setShowHiddenPresets (bool show)
{
    vesk::settings::write (keys::showHiddenPresets, show);
}
}
