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

    // A log that may not be written (made read-only) in a folder that may is set aside as a full one is, so
    // that the lines go on into a new file instead of being lost with every later one.
    int openOrSetAside (const juce::File& dir, const juce::File& target, bool mayRotate)
    {
        const int fd = openForAppending (target);
        if (fd >= 0 || ! mayRotate || (errno != EACCES && errno != EPERM) || ! target.existsAsFile())
            return fd;
        rotate (dir);
        return openForAppending (target);
    }

    enum class LineOutcome { written, pastTheLimit, notRotated, failed };

    // Lines stop short of the limit in every folder: only a note that no line follows may use the room kept
    // for notes, so that one always fits when the log cannot be rotated.
    juce::int64 limitFor (const PendingLine& line)
    {
        return line.closingNote ? maxFileBytes : maxFileBytes - noteRoomBytes;
    }

    // The end of the file a line is appended to.
    struct Tail
    {
        juce::int64 size = 0;
        bool cut = false;   // a full disk cut the last line short: the next one needs an LF first
    };

    Tail tailOf (int fd)
    {
        const auto size = sizeOf (fd);
        return { size, endsInsideALine (fd, size) };
    }

    // An empty file gains nothing from a rotation, which would only push the oldest copy out: it takes even a
    // line longer than the limit.
    bool wouldPassTheLimit (Tail tail, juce::int64 numBytes, juce::int64 limit)
    {
        return tail.size > 0 && tail.size + numBytes + (tail.cut ? 1 : 0) > limit;
    }

    LineOutcome writeLine (const juce::File& dir, const PendingLine& line, bool mayRotate)
    {
        const auto target = dir.getChildFile ("quarel.log");
        const auto numBytes = (juce::int64) line.text.getNumBytesAsUTF8();
        const auto limit = limitFor (line);

        int fd = openOrSetAside (dir, target, mayRotate);
        if (fd < 0)
            return LineOutcome::failed;

        auto tail = tailOf (fd);
        if (wouldPassTheLimit (tail, numBytes, limit))
        {
            ::close (fd);
            if (! mayRotate)
                return LineOutcome::pastTheLimit;

            rotate (dir);
            fd = openForAppending (target);
            if (fd < 0)
                return LineOutcome::failed;

            // A folder that refuses the renames (one that cannot be written) leaves the full file in place.
            tail = tailOf (fd);
            if (wouldPassTheLimit (tail, numBytes, limit))
            {
                ::close (fd);
                return LineOutcome::notRotated;
            }
        }

        auto outcome = (! tail.cut || writeAll (fd, "\n", 1)) && writeAll (fd, line.text.toRawUTF8(), (size_t) numBytes)
                           ? LineOutcome::written : LineOutcome::failed;
        if (outcome == LineOutcome::written && ! mayRotate && ! keepWithinTheLimit (fd))
            outcome = LineOutcome::pastTheLimit;
        ::close (fd);
        return outcome;
    }

    LossCause causeOf (LineOutcome outcome)
    {
        switch (outcome)
        {
            case LineOutcome::pastTheLimit: return LossCause::sizeLimit;
            case LineOutcome::notRotated:   return LossCause::rotationFailed;
            case LineOutcome::written:
            case LineOutcome::failed:       break;
        }
        return LossCause::failedWrite;
    }
}

juce::String lineFor (const juce::String& message, juce::Time when)
{
    return when.formatted ("%Y-%m-%d %H:%M:%S ") + message.replaceCharacters ("\r\n", "  ") + "\n";
}

WrittenLines writeLines (const juce::File& folder, const std::vector<PendingLine>& lines, bool mayRotate)
{
    WrittenLines result;
    for (; result.count < lines.size(); ++result.count)
    {
        const auto outcome = writeLine (folder, lines[result.count], mayRotate);
        if (outcome != LineOutcome::written)
        {
            result.stoppedBy = causeOf (outcome);
            break;
        }
    }
    return result;
}
}
