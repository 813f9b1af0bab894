#pragma once

#include "SettingsSandbox.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME at a folder of the test's own, so that the trash is the test's too.
class HomeSandbox
{
public:
    explicit HomeSandbox (const juce::File& home) : previous (std::getenv ("HOME"))
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~HomeSandbox() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

private:
    juce::String previous;
    const VariableAt noDataHome { "XDG_DATA_HOME", nullptr }; // the trash and the data folder under home

    JUCE_DECLARE_NON_COPYABLE (HomeSandbox)
};

/** Every name in a folder, hidden ones included (a left-over temporary file must show), sorted. */
inline juce::StringArray allNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (f.getFileName());
    names.sort (false);
    return names;
}
