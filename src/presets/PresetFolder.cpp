#include "PresetFolder.h"

#include "PresetNames.h"
#include "vesk/settings/Settings.h"

#include <algorithm>

namespace ostival::presets
{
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
    const juce::File file (folder.getFullPathName() + "/" + name + ".quarel");
    return file.getParentDirectory() == folder ? file : juce::File();
}

bool isInPresetsFolder (const juce::File& file)
{
    return file.hasFileExtension (".quarel") && file.getParentDirectory() == presetsFolder();
}

juce::Array<juce::File> listUserPresetFiles()
{
    juce::Array<juce::File> files;
    const auto folder = presetsFolder();
    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.quarel", juce::File::findFiles))
        files.add (entry.getFile());

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFileName().compareNatural (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
    return files;
}
}
