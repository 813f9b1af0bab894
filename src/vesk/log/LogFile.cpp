#include "LogFile.h"

#include "vesk/settings/Settings.h"

#include <mutex>

namespace vesk::log
{
namespace
{
    std::mutex& logMutex()
    {
        static std::mutex m;
        return m;
    }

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

    juce::String lineFor (const juce::String& message, juce::Time when)
    {
        return when.formatted ("%Y-%m-%d %H:%M:%S ") + message.replaceCharacters ("\r\n", "  ") + "\n";
    }

    void rotate (const juce::File& dir)
    {
        const auto oldest = dir.getChildFile (rotatedName (2));
        const auto previous = dir.getChildFile (rotatedName (1));
        const auto current = dir.getChildFile ("quarel.log");

        oldest.deleteFile();
        if (previous.exists())
            previous.moveFileTo (oldest);
        if (current.exists())
            current.moveFileTo (previous);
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
    auto& o = folderOverride();
    const std::lock_guard<std::mutex> guard (o.lock);
    o.folder = newFolder;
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
    const auto line = lineFor (message, juce::Time::getCurrentTime());
    const auto* bytes = line.toRawUTF8();
    const auto numBytes = (juce::int64) line.getNumBytesAsUTF8();

    const std::lock_guard<std::mutex> guard (logMutex());

    const auto dir = folder();
    if (dir.createDirectory().failed())
        return;

    const auto target = dir.getChildFile ("quarel.log");
    const auto currentSize = target.existsAsFile() ? target.getSize() : 0;

    // An empty file gains nothing from a rotation, which would only push the oldest copy out.
    if (currentSize > 0 && currentSize + numBytes > maxFileBytes)
        rotate (dir);

    juce::FileOutputStream out (target, 16384);
    if (! out.openedOk())
        return;

    for (juce::int64 i = 0; i < numBytes; ++i)
        if (bytes[i] != '\r' && ! out.writeByte (bytes[i]))
            break;
}
}
