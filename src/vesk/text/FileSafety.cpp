#include "FileSafety.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::text
{
namespace
{
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            size -= (size_t) written;
        }
        return true;
    }

    // Hidden and not ending in ".quarel", so a crash never leaves a file that is listed as a preset;
    // short, so it fits beside a target name of any legal length.
    juce::File temporarySibling (const juce::File& target)
    {
        return target.getParentDirectory().getChildFile (".quarel-" + juce::Uuid().toString().substring (0, 16) + ".tmp");
    }

    bool writeAndSync (const juce::File& temp, const juce::File& target, const juce::MemoryBlock& bytes, bool flushToDisk)
    {
        const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;

        // An overwritten preset keeps the permissions the user gave it.
        struct stat old {};
        if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
            ::fchmod (fd, old.st_mode & 07777);

        // The first failure's errno is the one kept: a full disk may show at the write, the flush or the close.
        int error = writeAll (fd, static_cast<const char*> (bytes.getData()), bytes.getSize()) ? 0 : errno;
        if (flushToDisk && ::fsync (fd) != 0 && error == 0)
            error = errno;
        if (::close (fd) != 0 && error == 0)
            error = errno;
        errno = error;
        return error == 0;
    }

    bool linkThenUnlink (const char* from, const char* to)
    {
        if (::link (from, to) != 0)
            return false;
        ::unlink (from);
        return true;
    }

    juce::File childOf (const juce::File& folder, const juce::String& name)
    {
        // Joined, never resolved: getChildFile takes a leading "~" for somebody's home folder.
        return juce::File (folder.getFullPathName() + "/" + name);
    }

    juce::String percentEncoded (const juce::String& path)
    {
        juce::String result;
        for (auto c : path.toStdString())
        {
            const auto b = (unsigned char) c;
            const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
            if (plain || std::strchr ("/-_.~", b) != nullptr)
                result << (char) b;
            else
                result << "%" << juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase();
        }
        return result;
    }

    // A name in the trash that neither a trashed file nor its description uses yet, short enough
    // that the description's name fits the file system too.
    juce::String freeTrashName (const juce::File& files, const juce::File& info, const juce::File& file)
    {
        const auto extension = file.getFileExtension();
        for (int n = 1; n < 10000; ++n)
        {
            const auto suffix = (n == 1 ? juce::String() : " (" + juce::String (n) + ")") + extension;
            auto base = file.getFileNameWithoutExtension();
            while (base.isNotEmpty() && (base + suffix + ".trashinfo").getNumBytesAsUTF8() > 255)
                base = base.dropLastCharacters (1);

            const auto name = base + suffix;
            if (! childOf (files, name).exists() && ! childOf (info, name + ".trashinfo").exists())
                return name;
        }
        return {};
    }

    // The desktop's home trash (freedesktop.org): the file goes to files/, a description that lets a
    // file manager put it back goes to info/ first. Folders made for it are private, as the desktop makes
    // them: the trash lists the names of deleted presets.
    bool moveToUserTrash (const juce::File& file)
    {
        const auto trash = childOf (userDataFolder(), "Trash");
        const auto files = childOf (trash, "files");
        const auto info = childOf (trash, "info");
        if (! createPrivateFolder (files) || ! createPrivateFolder (info))
            return false;

        const auto name = freeTrashName (files, info, file);
        if (name.isEmpty())
            return false;

        const auto description = childOf (info, name + ".trashinfo");
        const auto text = "[Trash Info]\nPath=" + percentEncoded (file.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
        if (! writeFileAtomically (description, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), false))
            return false;

        const auto trashed = childOf (files, name);
        if (renameWithoutReplacing (file, trashed) || (! trashed.exists() && file.moveFileTo (trashed)))
            return true;

        description.deleteFile();
        return false;
    }
}

bool writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes, bool replaceExisting, bool flushToDisk)
{
    if (target == juce::File() || target.isDirectory())
    {
        errno = target == juce::File() ? EINVAL : EISDIR;
        return false;
    }

    const auto temp = temporarySibling (target);
    const auto tempPath = temp.getFullPathName();

    const bool written = writeAndSync (temp, target, bytes, flushToDisk);
    const bool moved = written
                    && (replaceExisting ? ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0
                                        : renameWithoutReplacing (temp, target));
    if (! moved)
    {
        const int error = errno;
        ::unlink (tempPath.toRawUTF8());
        errno = error;
        return false;
    }

    if (flushToDisk)
        syncFolder (target.getParentDirectory());
    return true;
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
{
    if (file == juce::File())
        return std::nullopt;

    // Non-blocking open: a FIFO named like a preset must not hang the message thread.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxBytes)
    {
        juce::MemoryBlock bytes;
        char buffer[8192];
        bool ok = true;
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                ok = n == 0;
                break;
            }
            bytes.append (buffer, (size_t) n);
            if (bytes.getSize() > maxBytes)
            {
                ok = false;
                break;
            }
        }
        if (ok)
            result = std::move (bytes);
    }

    ::close (fd);
    return result;
}

bool renameWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    bool ok = ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0;

    // File systems without the flag: a hard link also refuses an existing target.
    if (! ok && (errno == EINVAL || errno == ENOSYS))
        ok = linkThenUnlink (from.toRawUTF8(), to.toRawUTF8());

    if (ok)
        syncFolder (target.getParentDirectory());
    return ok;
}

bool failedForLackOfSpace()
{
    return errno == ENOSPC || errno == EDQUOT;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

juce::File followLinks (const juce::File& file)
{
    auto path = file.getFullPathName();
    for (int hops = 0; hops < 40; ++hops)
    {
        char target[4096];
        const auto length = ::readlink (path.toRawUTF8(), target, sizeof (target));
        if (length < 0)
            return juce::File (path);
        if ((size_t) length >= sizeof (target))
            break;

        const auto named = juce::String::fromUTF8 (target, (int) length);
        path = named.startsWithChar ('/') ? named : juce::File (path).getParentDirectory().getFullPathName() + "/" + named;
    }
    return file;
}

bool createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent != folder && ! createPrivateFolder (parent))
        return false;

    // Made with its mode, never widened or narrowed afterwards: no moment in which others may look in.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || (errno == EEXIST && folder.isDirectory());
}

juce::File userDataFolder()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the desktop itself does; so is "~/...", which
    // JUCE alone would take for an absolute path.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (xdg.startsWithChar ('/'))
        return juce::File (xdg);
    return childOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory), ".local/share");
}

bool moveToTrashOrDelete (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    return moveToUserTrash (file) || (file.deleteFile() && ! file.exists());
}
}
