#pragma once

#include <juce_core/juce_core.h>

/** The preset lists kept in the settings file: favourites and recent keys, hidden factory names.
    Reads see the file as it is now; every change edits the list on disk under the settings lock. */
namespace ostival::presets
{
/** At most this many keys stay in the recent list, newest first. */
inline constexpr int maxRecentPresets = 10;

juce::StringArray loadList (const juce::String& key);
void saveList (const juce::String& key, const juce::StringArray& entries);

/** Replaces the first entry equal to oldEntry with newEntry, or removes it when newEntry is empty or
    already listed. Nothing is written when oldEntry is not listed or equals newEntry. */
void replaceInList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry);

juce::StringArray recentPresets();
juce::StringArray favourites();
juce::StringArray hiddenPresets();

/** Puts the preset's key at the front of the recent list; the factory "Init" is never recorded. */
void addRecent (bool isUser, const juce::String& name);

/** Stores the keys in order, without empty entries or repeats: the whole list, whatever it held. */
void setFavourites (const juce::StringArray& entries);

/** Adds the key to the end of the favourites, or removes it; every other entry stays as it is on disk.
    A star toggle uses this, so that two hosts never erase each other's favourites. */
void setFavourite (const juce::String& key, bool favourite);

/** Hides or shows a factory preset; "Init" and names outside the factory table are ignored. */
void setHidden (const juce::String& factoryName, bool hidden);

bool showHiddenPresets();
void setShowHiddenPresets (bool show);
}
