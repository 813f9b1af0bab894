// One of several processes logging into one folder at once: waits for a start file, so that all begin
// together, then appends its lines as fast as it can. With "unlocked" it writes each line as the log does in a
// folder that cannot be locked (a folder it may write but not read, a file system without locks). With
// "unlockable" it logs as a host does, into a folder the caller made writable but not readable (0333), and with
// "unwritable" into one the caller made readable but not writable (0555): this process gives up the right
// to pass over file modes first, so that the modes stop even root; with "readonly" likewise into a writable
// folder whose quarel.log the caller made read-only (0444). With "unloaded" it logs as a host does and
// exits as soon as its lines are appended, as a host unloading the plug-in: the log's own unload decides what
// becomes of lines still waiting.
//   quarel_log_writer <log folder> <start file> <writer name> <lines> <padding bytes> [unlocked|unlockable|unwritable|readonly|unloaded]
#include "../unit/FileModeOverride.h"

#include "vesk/log/LogFile.h"
#include "vesk/log/LogFolderLock.h"
#include "vesk/log/LogLines.h"

#include <cstdio>
#include <unistd.h>

namespace
{
    bool isReadOnly (const juce::File& file)
    {
        const auto path = file.getFullPathName().toRawUTF8();
        return ::access (path, F_OK) == 0 && ::access (path, W_OK) != 0;
    }

    // The folder's modes stop this process as they stop an ordinary user.
    bool theModesHold (const juce::String& mode, const juce::File& folder)
    {
        if (mode == "unlockable")
            return giveUpPassingOverFileModes() && ! vesk::log::LogFolderLock (folder).isOpen();
        if (mode == "unwritable")
            return giveUpPassingOverFileModes() && ::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0;
        if (mode == "readonly")   // the read-only log, or where another writer has already set it aside
            return giveUpPassingOverFileModes() && (isReadOnly (folder.getChildFile ("quarel.log")) || isReadOnly (folder.getChildFile ("quarel.1.log")));
        return true;
    }
}

int main (int argc, char** argv)
{
    const juce::String mode (argc == 7 ? argv[6] : "");
    const juce::StringArray modes { "unlocked", "unlockable", "unwritable", "readonly", "unloaded" };
    if (argc != 6 && ! (argc == 7 && modes.contains (mode)))
    {
        std::fprintf (stderr, "usage: quarel_log_writer <log folder> <start file> <writer name> <lines> <padding bytes> [%s]\n",
                      modes.joinIntoString ("|").toRawUTF8());
        return 2;
    }

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    const juce::File start (juce::String::fromUTF8 (argv[2]));
    const auto writer = juce::String::fromUTF8 (argv[3]);
    const int lines = juce::String (argv[4]).getIntValue();
    const auto padding = juce::String::repeatedString ("-", juce::String (argv[5]).getIntValue());

    if (! theModesHold (mode, folder))
    {
        std::fprintf (stderr, "quarel_log_writer: the log folder's modes do not stop this process\n");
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

    if (mode == "unloaded")
        return 0;

    // A host keeps running after it logs; this one waits until its lines are written (while the other writer
    // holds the folder they wait in the queue, which an exit would cut short), and the note on the lines
    // left out with them.
    return vesk::log::flush (60000) ? 0 : 4;
}
