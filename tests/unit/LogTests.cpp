#include "SettingsSandbox.h"
#include "vesk/log/LogFile.h"
#include "vesk/log/PathDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace vlog = vesk::log;

namespace
{
    // A log folder of its own for one test.
    class LogFolder : public ::testing::Test
    {
    protected:
        LogFolder() { vlog::setFolderOverride (sandbox.folder.getChildFile ("logs")); }
        ~LogFolder() override { vlog::setFolderOverride ({}); }

        juce::File logFile (const juce::String& name = "quarel.log") const { return sandbox.folder.getChildFile ("logs").getChildFile (name); }

        void fill (const juce::File& f, juce::int64 bytes, char c = 'x') const
        {
            f.getParentDirectory().createDirectory();
            std::string text ((size_t) bytes - 1, c);
            text += '\n';
            f.replaceWithData (text.data(), text.size());
            ASSERT_EQ (f.getSize(), bytes);
        }

        SettingsSandbox sandbox;
    };

    // Timestamp "YYYY-MM-DD HH:MM:SS " plus the message plus LF.
    juce::int64 lineBytes (const juce::String& message) { return 20 + (juce::int64) message.getNumBytesAsUTF8() + 1; }

    bool isLogLine (const juce::String& line, const juce::String& message)
    {
        const auto stamp = line.substring (0, 20);
        return stamp.length() == 20 && stamp.substring (0, 4).containsOnly ("0123456789") && stamp[4] == '-'
               && stamp[10] == ' ' && stamp[13] == ':' && stamp[19] == ' ' && line.substring (20) == message;
    }
}

TEST_F (LogFolder, FolderFollowsTheSettingsAndTheOverride)
{
    EXPECT_EQ (vlog::file(), logFile());
    vlog::setFolderOverride ({});
    EXPECT_EQ (vlog::folder(), sandbox.folder.getChildFile ("logs"));
    EXPECT_EQ (vlog::file().getFileName(), "quarel.log");
    EXPECT_EQ (vlog::rotatedName (1), "quarel.1.log");
    EXPECT_EQ (vlog::rotatedName (2), "quarel.2.log");
    EXPECT_FALSE (vlog::folder().exists()) << "asking for the folder does not create it";
}

TEST_F (LogFolder, LineHasLocalTimeAndNoLineBreaksInside)
{
    vlog::append ("a\r\nb");
    vlog::append ("c\rd\ne");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (logFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.endsWithChar ('\n'));

    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (isLogLine (lines[0], "a  b")) << lines[0];
    EXPECT_TRUE (isLogLine (lines[1], "c d e")) << lines[1];

    const auto now = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:");
    EXPECT_TRUE (lines[0].startsWith (now) || lines[0].startsWith (juce::Time::getCurrentTime().formatted ("%Y-%m-%d"))) << lines[0];
}

TEST_F (LogFolder, RotatesOnlyWhenTheLineWouldPassTheLimit)
{
    const juce::String message ("next");

    // File plus line exactly at the limit: no rotation.
    fill (logFile(), vlog::maxFileBytes - lineBytes (message));
    vlog::append (message);
    EXPECT_EQ (logFile().getSize(), vlog::maxFileBytes);
    EXPECT_FALSE (logFile (vlog::rotatedName (1)).exists());

    // One byte more: the old file becomes quarel.1.log and the line starts a new file.
    fill (logFile(), vlog::maxFileBytes - lineBytes (message) + 1);
    vlog::append (message);
    EXPECT_EQ (logFile (vlog::rotatedName (1)).getSize(), vlog::maxFileBytes - lineBytes (message) + 1);
    EXPECT_EQ (logFile().getSize(), lineBytes (message));
}

TEST_F (LogFolder, TwoRotationsDropTheOldest)
{
    fill (logFile (vlog::rotatedName (2)), 10, 'c');
    fill (logFile (vlog::rotatedName (1)), 10, 'b');
    fill (logFile(), vlog::maxFileBytes, 'a');

    vlog::append ("first");
    EXPECT_TRUE (logFile (vlog::rotatedName (2)).loadFileAsString().startsWith ("bbb"));
    EXPECT_TRUE (logFile (vlog::rotatedName (1)).loadFileAsString().startsWith ("aaa"));

    fill (logFile(), vlog::maxFileBytes, 'n');
    vlog::append ("second");
    EXPECT_TRUE (logFile (vlog::rotatedName (2)).loadFileAsString().startsWith ("aaa"));
    EXPECT_TRUE (logFile (vlog::rotatedName (1)).loadFileAsString().startsWith ("nnn"));
    EXPECT_TRUE (logFile().loadFileAsString().endsWith ("second\n"));
}

TEST_F (LogFolder, AnEmptyFileIsNotRotatedForAnOversizedLine)
{
    fill (logFile (vlog::rotatedName (1)), 10, 'b');
    logFile().create();

    vlog::append (juce::String::repeatedString ("z", (int) vlog::maxFileBytes));
    EXPECT_TRUE (logFile (vlog::rotatedName (1)).loadFileAsString().startsWith ("bbb"));
    EXPECT_EQ (logFile().getSize(), lineBytes (juce::String::repeatedString ("z", (int) vlog::maxFileBytes)));
}

TEST_F (LogFolder, ThreadsLeaveWholeLinesOnly)
{
    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t]
        {
            for (int i = 0; i < perThread; ++i)
                vlog::append ("thread " + juce::String (t) + " line " + juce::String (i) + " " + juce::String::repeatedString ("-", 50));
        });
    for (auto& w : writers)
        w.join();

    juce::StringArray lines;
    logFile().readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), threads * perThread);

    std::vector<int> perWriter (threads, 0);
    for (const auto& line : lines)
    {
        const auto message = line.substring (20);
        const int t = message.fromFirstOccurrenceOf ("thread ", false, false).getIntValue();
        ASSERT_TRUE (t >= 0 && t < threads) << line;
        const int i = message.fromFirstOccurrenceOf (" line ", false, false).getIntValue();
        ASSERT_TRUE (isLogLine (line, "thread " + juce::String (t) + " line " + juce::String (i) + " " + juce::String::repeatedString ("-", 50))) << line;
        EXPECT_EQ (i, perWriter[(size_t) t]++) << "each thread's lines in order";
    }
}

TEST_F (LogFolder, AFileInTheFolderPlaceMeansNothingIsWritten)
{
    const auto blocker = sandbox.folder.getChildFile ("logs");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    vlog::append ("lost");
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_TRUE (blocker.existsAsFile());
}

TEST (LogPaths, ShortenedByWholeFolderNamesOnly)
{
    const HomeAt home ("/home/ann");

    const std::pair<const char*, const char*> cases[] = {
        { "/home/ann/.config/Vesk DSP/QUAREL EQ", "~/.config/Vesk DSP/QUAREL EQ" },
        { "/home/ann/.config/Vesk DSP/QUAREL EQ/logs/quarel.log", "~/.config/Vesk DSP/QUAREL EQ/logs/quarel.log" },
        { "/home/ann/.config", "~/.config" },
        { "/home/ann/Documents/mix.wav", "~/Documents/mix.wav" },
        { "/home/ann/Music/mix.wav", "~/Music/mix.wav" },
        { "/home/ann/.configs/x", "~/.configs/x" },
        { "/home/ann", "~" },
        { "/home/anne/x", "x" },
        { "/Home/ann/x", "x" },
        { "/opt/vendor/readme.txt", "readme.txt" },
        { "plain name", "plain name" },
        { "", "" },
    };

    for (const auto& [path, shown] : cases)
        EXPECT_EQ (vlog::shortenPath (path), juce::String (shown)) << path;
}

TEST (LogPaths, DocumentsFolderFromTheUserDirsFile)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-home-" + juce::Uuid().toString());
    ASSERT_TRUE (root.getChildFile ("Papers").createDirectory());
    ASSERT_TRUE (root.getChildFile (".config").createDirectory());
    root.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    {
        const HomeAt home (root.getFullPathName());
        EXPECT_EQ (vlog::shortenPath (root.getChildFile ("Papers/song.wav").getFullPathName()), "~/Papers/song.wav");
        EXPECT_EQ (vlog::shortenPath (root.getChildFile ("Documents/song.wav").getFullPathName()), "~/Documents/song.wav");
    }

    root.deleteRecursively();
}
