#pragma once

#include "vesk/log/LogFile.h"

#include <juce_core/juce_core.h>

// Points the log at a fresh temporary folder for one test, and back at the end; messages() gives the
// lines written so far without their time stamps.
class LogSandbox
{
public:
    LogSandbox()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-log-" + juce::Uuid().toString()))
    {
        vesk::log::setFolderOverride (folder);
    }

    ~LogSandbox()
    {
        vesk::log::setFolderOverride ({});
        folder.deleteRecursively();
    }

    juce::StringArray messages() const
    {
        juce::StringArray lines;
        folder.getChildFile ("quarel.log").readLines (lines);
        lines.removeEmptyStrings();
        for (auto& line : lines)
            line = line.substring (20);   // "YYYY-MM-DD HH:MM:SS "
        return lines;
    }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (LogSandbox)
};
