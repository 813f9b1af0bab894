// One of several processes logging into one folder at once: waits for a start file, so that all begin
// together, then appends its lines as fast as it can. With "unlocked" it writes each line as the log does in a
// folder that cannot be locked (a folder it may write but not read, a file system without locks). With
// "unlockable" it logs as a host does, into a folder the caller made writable but not readable (0333): this
// process gives up the right to pass over file modes first, so that even root cannot lock the folder.
//   quarel_log_writer <log folder> <start file> <writer name> <lines> <padding bytes> [unlocked|unlockable]
#include "vesk/log/LogFile.h"
#include "vesk/log/LogFolderLock.h"
#include "vesk/log/LogLines.h"

#include <cstdio>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Capabilities belong to each thread: dropped here, before any other thread starts, they stay dropped for
    // the log's own thread too.
    bool giveUpPassingOverFileModes()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
        if (::syscall (SYS_capget, &header, data) != 0)
            return false;
        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        {
            data[CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);
            data[CAP_TO_INDEX (capability)].permitted &= ~CAP_TO_MASK (capability);
        }
        return ::syscall (SYS_capset, &header, data) == 0;
    }
}

int main (int argc, char** argv)
{
    const juce::String mode (argc == 7 ? argv[6] : "");
    if (argc != 6 && ! (argc == 7 && (mode == "unlocked" || mode == "unlockable")))
    {
        std::fprintf (stderr, "usage: quarel_log_writer <log folder> <start file> <writer name> <lines> <padding bytes> [unlocked|unlockable]\n");
        return 2;
    }

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    const juce::File start (juce::String::fromUTF8 (argv[2]));
    const auto writer = juce::String::fromUTF8 (argv[3]);
    const int lines = juce::String (argv[4]).getIntValue();
    const auto padding = juce::String::repeatedString ("-", juce::String (argv[5]).getIntValue());

    if (mode == "unlockable" && (! giveUpPassingOverFileModes() || vesk::log::LogFolderLock (folder).isOpen()))
    {
        std::fprintf (stderr, "quarel_log_writer: the log folder can still be locked\n");
        return 5;
    }

    vesk::log::setFolderOverride (folder);

    // The parent creates the start file once every writer runs; give up after a minute.
    for (int waited = 0; ! start.exists(); ++waited)
    {
        if (waited > 60000)
            return 3;
        juce::Thread::sleep (1);
    }

    if (mode == "unlocked")
    {
        for (int i = 0; i < lines; ++i)
            vesk::log::writeLines (folder, { { vesk::log::lineFor (writer + " " + juce::String (i) + " " + padding, juce::Time::getCurrentTime()) } }, false);
        return 0;
    }

    for (int i = 0; i < lines; ++i)
        vesk::log::append (writer + " " + juce::String (i) + " " + padding);

    // A host keeps running after it logs; this one waits until its lines are written (while the other writer
    // holds the folder they wait in the queue, which an exit would cut short), and the note on the lines
    // left out with them.
    return vesk::log::flush (60000) ? 0 : 4;
}
