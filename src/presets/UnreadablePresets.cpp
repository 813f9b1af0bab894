#include "UnreadablePresets.h"

#include "vesk/log/LogFile.h"
#include "vesk/log/PathDisplay.h"

#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>

namespace ostival::presets
{
namespace
{
    // A file written again gets a new modification time; one put in its place gets a new inode.
    std::string fileStateKey (const juce::File& file)
    {
        auto key = file.getFullPathName().toStdString();
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
            key += '\n' + std::to_string (info.st_dev) + ':' + std::to_string (info.st_ino)
                 + ' ' + std::to_string (info.st_size)
                 + ' ' + std::to_string (info.st_mtim.tv_sec) + '.' + std::to_string (info.st_mtim.tv_nsec);
        return key;
    }

    // Every open editor lists the same folder: one log line per damaged file for the whole process.
    bool isFirstReport (const juce::File& file)
    {
        static std::mutex mutex;
        static std::set<std::string> reported;
        const std::lock_guard<std::mutex> lock (mutex);
        return reported.insert (fileStateKey (file)).second;
    }
}

juce::String refusalReason (const juce::File& file)
{
    if (! file.exists())
        return "it does not exist";
    if (! file.existsAsFile())
        return "it is not a file";
    return "it is not a QUAREL preset, or it is damaged or cut short";
}

void reportSkippedPreset (const juce::File& file)
{
    if (isFirstReport (file))
        vesk::log::append ("Preset file skipped: " + vesk::log::shortenPath (file.getFullPathName())
                           + " (" + refusalReason (file) + ")");
}
}
