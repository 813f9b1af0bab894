/*
 * Shortens a path for display. It finds the first of the app-data, documents and home folders that
 * contains the path, writes that folder with "~" for home, and keeps the rest; any other path
 * keeps only its last name.
 */
#include "PathDisplay.h"

namespace vesk::log
{
namespace
{
    bool isWithin (const juce::String& path, const juce::String& folder)
    {
        // The required "/" after the folder stops /home/ann from matching /home/anne, and an empty
        // folder matches nothing.
        return folder.isNotEmpty() && (path == folder || path.startsWith (folder + "/"));
    }

    juce::String homeForm (const juce::String& folder, const juce::String& home)
    {
        return isWithin (folder, home) ? "~" + folder.substring (home.length()) : folder;
    }
}

juce::String shortenPath (const juce::String& path)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    // The narrower folders come before home, so a path under both keeps the narrower folder's
    // form.
    for (auto location : { juce::File::userApplicationDataDirectory, juce::File::userDocumentsDirectory,
                           juce::File::userHomeDirectory })
    {
        const auto folder = juce::File::getSpecialLocation (location).getFullPathName();

        // A root folder would claim every path.
        if (folder != "/" && isWithin (path, folder))
            return homeForm (folder, home) + path.substring (folder.length());
    }

    // When no known folder holds the path, only its last name is kept: "/tmp/x/log.txt" gives
    // "log.txt".
    return path.fromLastOccurrenceOf ("/", false, false);
}
}
