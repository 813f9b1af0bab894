#include "LogLines.h"

#include "LogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::log
{
namespace
{
    bool writeAll (int fd, const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, bytes, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            bytes += written;
            numBytes -= (size_t) written;
        }
        return true;
    }

    // Opened for appending, so that every write lands at the end of the file as it is then, whoever
    // else writes it.
    int openForAppending (const juce::File& target)
    {
        return ::open (target.getFullPathName().toRawUTF8(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }

    juce::int64 sizeOf (int fd)
    {
        struct stat info {};
        return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    }

    // A write that the disk cut short leaves a line without its end.
    bool endsInsideALine (int fd, juce::int64 size)
    {
        char last = '\n';
        return size > 0 && ::pread (fd, &last, 1, (off_t) (size - 1)) == 1 && last != '\n';
    }

    // Without the folder's lock another process may have appended between our size check and our write, so
    // that the line just written ends past the limit: the file is cut back to the limit, which no writer ever
    // cuts below, so a cut never lengthens the file. The line is then lost, wholly or from the limit on.
    bool keepWithinTheLimit (int fd)
    {
        const auto end = (juce::int64) ::lseek (fd, 0, SEEK_CUR);
        if (end <= maxFileBytes)
            return true;
        if (sizeOf (fd) > maxFileBytes)
            (void) ::ftruncate (fd, (off_t) maxFileBytes);
        return false;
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

    bool writeLine (const juce::File& dir, const juce::String& line, bool mayRotate)
    {
        const auto target = dir.getChildFile ("quarel.log");
        const auto numBytes = (juce::int64) line.getNumBytesAsUTF8();

        int fd = openForAppending (target);
        if (fd < 0)
            return false;

        // An empty file gains nothing from a rotation, which would only push the oldest copy out.
        const auto size = sizeOf (fd);
        bool cut = endsInsideALine (fd, size);
        const bool wouldPassTheLimit = size > 0 && size + numBytes + (cut ? 1 : 0) > maxFileBytes;
        if (wouldPassTheLimit && ! mayRotate)
        {
            ::close (fd);
            return false;
        }
        if (wouldPassTheLimit)
        {
            ::close (fd);
            rotate (dir);
            fd = openForAppending (target);
            if (fd < 0)
                return false;
            cut = endsInsideALine (fd, sizeOf (fd));
        }

        bool ok = ! cut || writeAll (fd, "\n", 1);

        ok = ok && writeAll (fd, line.toRawUTF8(), (size_t) numBytes);
        if (ok && ! mayRotate)
            ok = keepWithinTheLimit (fd);
        ::close (fd);
        return ok;
    }
}

juce::String lineFor (const juce::String& message, juce::Time when)
{
    return when.formatted ("%Y-%m-%d %H:%M:%S ") + message.replaceCharacters ("\r\n", "  ") + "\n";
}

size_t writeLines (const juce::File& folder, const std::vector<juce::String>& lines, bool mayRotate)
{
    size_t written = 0;
    while (written < lines.size() && writeLine (folder, lines[written], mayRotate))
        ++written;
    return written;
}
}
