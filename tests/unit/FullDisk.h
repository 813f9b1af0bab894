#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A real full disk: a small RAM file system mounted over a folder, for the calling thread only. The thread
// moves to a mount namespace of its own, so that no other process or thread sees the mount, and returns to
// the old one at the end. It takes the right to mount (root, or CAP_SYS_ADMIN); without it isMounted() is
// false and the test has to skip.
class FullDiskAt
{
public:
    /** Mounts room for about pages × 4 KiB of files over the folder (made when missing); fill() then uses it up. */
    explicit FullDiskAt (const juce::File& folder, int pages = 1) : mountPoint (folder)
    {
        mountPoint.createDirectory();
        formerDirectory = ::open (".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        formerNamespace = ::open ("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (formerNamespace < 0 || ::unshare (CLONE_NEWNS) != 0)
            return;

        // Private first: a mount in a namespace that shares its mounts would show up everywhere.
        const auto size = "size=" + juce::String (pages * 4) + "k";
        mounted = ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
               && ::mount ("quarel-test", path(), "tmpfs", 0, size.toRawUTF8()) == 0;
    }

    ~FullDiskAt()
    {
        if (mounted)
            ::umount2 (path(), MNT_DETACH);
        if (formerNamespace >= 0)
        {
            ::setns (formerNamespace, CLONE_NEWNS);
            ::close (formerNamespace);
        }
        // Joining a mount namespace moves the thread to its root: back to where the test was.
        if (formerDirectory >= 0)
        {
            [[maybe_unused]] const int ignored = ::fchdir (formerDirectory);
            ::close (formerDirectory);
        }
    }

    bool isMounted() const { return mounted; }

    /** Writes a hidden filler file until the file system has no room left; true when it is full. */
    bool fill() const
    {
        const int fd = ::open ((mountPoint.getFullPathName() + "/.filler").toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        char block[512] = {};
        ssize_t written = 0;
        while ((written = ::write (fd, block, sizeof (block))) > 0) {}
        const bool full = written < 0 && errno == ENOSPC;
        ::close (fd);
        return full;
    }

private:
    const char* path() const { return mountPoint.getFullPathName().toRawUTF8(); }

    const juce::File mountPoint;
    int formerDirectory = -1, formerNamespace = -1;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (FullDiskAt)
};
