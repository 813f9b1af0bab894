#pragma once

#include "vesk/settings/Settings.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points the settings at a fresh temporary folder for one test, and back (and away) at the end.
// ctest runs tests as parallel processes that share one HOME, so every test that touches settings needs its own.
class SettingsSandbox
{
public:
    SettingsSandbox()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("quarel-settings-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        vesk::settings::setFolderOverride (folder);
    }

    ~SettingsSandbox()
    {
        vesk::settings::setFolderOverride ({});
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("settings.xml"); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (SettingsSandbox)
};

// Points HOME somewhere else for one scope; JUCE reads it afresh for every special location.
class HomeAt
{
public:
    explicit HomeAt (const juce::String& home) : saved (std::getenv ("HOME")) { ::setenv ("HOME", home.toRawUTF8(), 1); }
    ~HomeAt() { ::setenv ("HOME", saved.toRawUTF8(), 1); }

private:
    const juce::String saved;

    JUCE_DECLARE_NON_COPYABLE (HomeAt)
};

/** One environment variable set (or, given nothing, unset) for a scope. */
class VariableAt
{
public:
    VariableAt (const char* nameToUse, const char* value) : name (nameToUse), had (std::getenv (name) != nullptr),
                                                            saved (had ? std::getenv (name) : "")
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    ~VariableAt()
    {
        if (had)
            ::setenv (name, saved.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    const bool had;
    const juce::String saved;

    JUCE_DECLARE_NON_COPYABLE (VariableAt)
};

