#include "LogFile.h"

#include "LogFolderLock.h"

#include "vesk/settings/Settings.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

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

    // Opened for appending, so that every write lands at the end of the file as it is then, whoever
    // else writes it; a line goes out in as few writes as the system allows, and a failed one ends it.
    void writeAtEnd (const juce::File& target, const char* bytes, size_t numBytes)
    {
        const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;

        while (numBytes > 0)
        {
            const auto written = ::write (fd, bytes, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            bytes += written;
            numBytes -= (size_t) written;
        }
        ::close (fd);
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

    // Other processes (a second host, a scanner) write the same file: without the folder lock two of
    // them would rotate at once, losing a rotated file, or write at the same end position.
    const LogFolderLock folderLock (dir);

    const auto target = dir.getChildFile ("quarel.log");
    const auto currentSize = target.existsAsFile() ? target.getSize() : 0;

    // An empty file gains nothing from a rotation, which would only push the oldest copy out. Unlocked
    // (a folder that cannot be locked), only the append is safe: the file grows past the limit instead.
    if (folderLock.isLocked() && currentSize > 0 && currentSize + numBytes > maxFileBytes)
        rotate (dir);

    writeAtEnd (target, bytes, (size_t) numBytes);
}
}
