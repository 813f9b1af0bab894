#include "PresetFolder.h"

#include "PresetNames.h"
#include "vesk/settings/Settings.h"

#include <algorithm>
#include <map>

namespace ostival::presets
{
namespace
{
    constexpr const char* presetExtension = ".quarel";

    bool hasPresetExtension (const juce::File& file)
    {
        return file.getFileExtension().equalsIgnoreCase (presetExtension);
    }

    // Of two files of one preset name whose extensions differ only in letter case, the one that is the preset:
    // ".quarel" itself, else the first by code points, so that listing, loading and saving agree on it.
    bool isPreferredFile (const juce::File& a, const juce::File& b)
    {
        const bool aExact = a.getFileExtension() == presetExtension;
        const bool bExact = b.getFileExtension() == presetExtension;
        if (aExact != bExact)
            return aExact;
        return a.getFileName().compare (b.getFileName()) < 0;
    }

    // The preset files of the folder, one per preset name.
    juce::Array<juce::File> presetFilesIn (const juce::File& folder)
    {
        std::map<juce::String, juce::File> byName;
        if (! folder.isDirectory())
            return {};

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            if (! hasPresetExtension (file))
                continue;
            auto [at, added] = byName.emplace (file.getFileNameWithoutExtension(), file);
            if (! added && isPreferredFile (file, at->second))
                at->second = file;
        }

        juce::Array<juce::File> files;
        for (const auto& [name, file] : byName)
            files.add (file);
        return files;
    }
}

juce::File presetsFolder()
{
    return vesk::settings::folder().getChildFile ("Presets");
}

juce::File userPresetFile (const juce::String& name)
{
    if (! isSafePresetName (name))
        return {};

    // Joined rather than resolved: getChildFile would take "~Warm" for a home folder.
    const auto folder = presetsFolder();
    const juce::File file (folder.getFullPathName() + "/" + name + presetExtension);
    if (file.getParentDirectory() != folder)
        return {};
    if (file.exists())
        return file;

    // "Bass.QUAREL" copied in from elsewhere is the preset "Bass" as the list shows it.
    for (const auto& other : presetFilesIn (folder))
        if (other.getFileNameWithoutExtension() == name)
            return other;
    return file;
}

bool isInPresetsFolder (const juce::File& file)
{
    return hasPresetExtension (file) && file.getParentDirectory() == presetsFolder();
}

juce::Array<juce::File> listUserPresetFiles()
{
    auto files = presetFilesIn (presetsFolder());
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFileName().compareNatural (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
    return files;
}
}
