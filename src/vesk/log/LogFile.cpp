/*
 * Works out the log folder, which is a test override guarded by a mutex or else "logs" in the
 * settings folder, and passes each stamped line to the process's single LogQueue. Changing the
 * override clears the queue's count of dropped lines, so that a later note does not report losses
 * from the previous folder.
 */
#include "LogFile.h"

#include "LogLines.h"
#include "LogQueue.h"

#include "vesk/settings/Settings.h"

#include <mutex>

namespace vesk::log
{
namespace
{
    struct Override
    {
        std::mutex lock;
        juce::File folder;
    };

    Override& folderOverride()
    {
        static Override o;
        return o;
    }
}

juce::File folder()
{
    {
        auto& o = folderOverride();
        const std::lock_guard<std::mutex> guard (o.lock);
        if (o.folder != juce::File())
            return o.folder;
    }
    return settings::folder().getChildFile ("logs");
}

void setFolderOverride (const juce::File& newFolder)
{
    {
        auto& o = folderOverride();
        const std::lock_guard<std::mutex> guard (o.lock);
        o.folder = newFolder;
    }
    LogQueue::instance().forgetDropped();
}

juce::File file()
{
    return folder().getChildFile ("quarel.log");
}

juce::String rotatedName (int n)
{
    return "quarel." + juce::String (n) + ".log";
}

void append (const juce::String& message)
{
    // The folder is looked up again on every append, so a new override applies from the next line
    // on.
    LogQueue::instance().add (folder(), lineFor (message, juce::Time::getCurrentTime()));
}

bool flush (int timeoutMs)
{
    return LogQueue::instance().flush (timeoutMs);
}
}
