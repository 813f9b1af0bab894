// One of several processes logging into one folder at once: waits for a start file, so that all begin
// together, then appends its lines as fast as it can. With "unlocked" it writes each line as the log does in a
// folder that cannot be locked (a folder it may write but not read, a file system without locks).
//   quarel_log_writer <log folder> <start file> <writer name> <lines> <padding bytes> [unlocked]
#include "vesk/log/LogFile.h"
#include "vesk/log/LogLines.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 6 && ! (argc == 7 && juce::String (argv[6]) == "unlocked"))
    {
        std::fprintf (stderr, "usage: quarel_log_writer <log folder> <start file> <writer name> <lines> <padding bytes> [unlocked]\n");
        return 2;
    }

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    const juce::File start (juce::String::fromUTF8 (argv[2]));
    const auto writer = juce::String::fromUTF8 (argv[3]);
    const int lines = juce::String (argv[4]).getIntValue();
    const auto padding = juce::String::repeatedString ("-", juce::String (argv[5]).getIntValue());

    vesk::log::setFolderOverride (folder);

    // The parent creates the start file once every writer runs; give up after a minute.
    for (int waited = 0; ! start.exists(); ++waited)
    {
        if (waited > 60000)
            return 3;
        juce::Thread::sleep (1);
    }

    if (argc == 7)
    {
        for (int i = 0; i < lines; ++i)
            vesk::log::writeLines (folder, { vesk::log::lineFor (writer + " " + juce::String (i) + " " + padding, juce::Time::getCurrentTime()) }, false);
        return 0;
    }

    for (int i = 0; i < lines; ++i)
        vesk::log::append (writer + " " + juce::String (i) + " " + padding);

    // A host keeps running after it logs; this one waits until its lines are written (while the other writer
    // holds the folder they wait in the queue, which an exit would cut short).
    return vesk::log::flush (60000) ? 0 : 4;
}
