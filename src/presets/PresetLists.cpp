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
    // Every change re-reads the list under the settings lock, so another instance's edit is never lost.
    void editList (const juce::String& key, const std::function<bool (juce::StringArray&)>& edit)
    {
        vesk::settings::update ([&] (juce::PropertiesFile& settings)
        {
            auto entries = vesk::settings::listIn (settings, key);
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
    editList (key, [&] (juce::StringArray& list)
    {
        list = entries;
        return true;
    });
}

void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry)
{
    if (oldEntry == newEntry)
        return;

    editList (key, [&] (juce::StringArray& list)
    {
        const int index = list.indexOf (oldEntry);
        if (index < 0)
            return false;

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

    const auto key = presetKey (isUser, name);
    editList (keys::recentPresets, [&] (juce::StringArray& list)
    {
        list.removeString (key);
        list.insert (0, key);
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

void setHidden (const juce::String& factoryName, bool hidden)
{
    if (factoryName == "Init" || factoryIndexOf (factoryName) < 0)
        return;

    editList (keys::hiddenPresets, [&] (juce::StringArray& list)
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
