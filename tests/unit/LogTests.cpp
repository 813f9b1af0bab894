#include "FileModeOverride.h"
#include "FullDisk.h"
#include "LockHolder.h"
#include "LogSandbox.h"
#include "SettingsSandbox.h"
#include "processor/QuarelProcessor.h"
#include "vesk/log/LogFile.h"
#include "vesk/log/LogLines.h"
#include "vesk/log/LogQueue.h"
#include "vesk/log/PathDisplay.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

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

        // The messages in the log without their time stamps, oldest first.
        juce::StringArray messages() const
        {
            juce::StringArray lines;
            logFile().readLines (lines);
            lines.removeEmptyStrings();
            for (auto& line : lines)
                line = line.substring (20);
            return lines;
        }

        bool waitForMessages (int count, int timeoutMs = 20000) const
        {
            for (int waited = 0; messages().size() < count && waited < timeoutMs; waited += 10)
                juce::Thread::sleep (10);
            return messages().size() >= count;
        }

        // One quarel_log_writer process per name, all starting at once; returns when all have finished.
        void runWriters (const juce::StringArray& names, int perWriter, int padding, const juce::String& mode = {}) const
        {
            const auto start = sandbox.folder.getChildFile ("start");
            std::vector<std::unique_ptr<juce::ChildProcess>> processes;
            for (const auto& name : names)
            {
                processes.push_back (std::make_unique<juce::ChildProcess>());
                juce::StringArray command { juce::String (testpaths::logWriter()), logFile().getParentDirectory().getFullPathName(),
                                            start.getFullPathName(), name, juce::String (perWriter), juce::String (padding) };
                if (mode.isNotEmpty())
                    command.add (mode);
                ASSERT_TRUE (processes.back()->start (command, 0));
            }
            ASSERT_TRUE (start.create());
            for (auto& process : processes)
            {
                ASSERT_TRUE (process->waitForProcessToFinish (120000));
                ASSERT_EQ (process->getExitCode(), 0u);
            }
        }

        SettingsSandbox sandbox;
    };

    // A folder with other modes while this lives, back to 0755 after: 0333 may be written but not read (a
    // process without the right to pass over file modes can neither open nor lock it), 0555 read but not written
    // (such a process locks it, but cannot rotate the log in it).
    class FolderModes
    {
    public:
        FolderModes (const juce::File& f, mode_t modes) : path (f.getFullPathName()) { ::chmod (path.toRawUTF8(), modes); }
        ~FolderModes() { ::chmod (path.toRawUTF8(), 0755); }

    private:
        const juce::String path;

        JUCE_DECLARE_NON_COPYABLE (FolderModes)
    };

    // Runs work on a thread of its own that the folder modes stop as they stop an ordinary user, also when the
    // tests run as root. The log writes on the caller's thread while no other process holds its folder.
    void asAnOrdinaryUser (const std::function<void()>& work)
    {
        std::thread thread ([&work]
        {
            ASSERT_TRUE (giveUpPassingOverFileModes());
            work();
        });
        thread.join();
    }

    double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    // Timestamp "YYYY-MM-DD HH:MM:SS " plus the message plus LF.
    juce::int64 lineBytes (const juce::String& message) { return 20 + (juce::int64) message.getNumBytesAsUTF8() + 1; }

    // A log file's lines, time stamps and all.
    juce::StringArray linesOf (const juce::File& log)
    {
        juce::StringArray lines;
        log.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    bool isLogLine (const juce::String& line, const juce::String& message)
    {
        const auto stamp = line.substring (0, 20);
        return stamp.length() == 20 && stamp.substring (0, 4).containsOnly ("0123456789") && stamp[4] == '-'
               && stamp[10] == ' ' && stamp[13] == ':' && stamp[19] == ' ' && line.substring (20) == message;
    }

    // The lines of several writers ("<name> <n> <padding>", each numbering its lines from 0) as a log holds them.
    class WriterLines
    {
    public:
        WriterLines (const juce::StringArray& writerNames, int padding)
            : names (writerNames), pad (juce::String::repeatedString ("-", padding)), next ((size_t) writerNames.size(), 0) {}

        /** The index of the writer that the log line names, or -1. */
        int writerOf (const juce::String& line) const { return names.indexOf (line.substring (20).upToFirstOccurrenceOf (" ", false, false)); }

        /** Whether the log line is whole and the writer's next one; counts it. */
        bool isNextOf (int writer, const juce::String& line)
        {
            return isLogLine (line, names[writer] + " " + juce::String (next[(size_t) writer]++) + " " + pad);
        }

        int linesOf (int writer) const { return next[(size_t) writer]; }

    private:
        const juce::StringArray names;
        const juce::String pad;
        std::vector<int> next;
    };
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

// Lines stop 1 KiB short of the limit: the rest is kept for the notes on lines left out, should the log not
// be rotated when it is due (a folder that cannot be written).
TEST_F (LogFolder, RotatesOnlyWhenTheLineWouldPassTheLimitForLines)
{
    const juce::String message ("next");
    const auto lineLimit = vlog::maxFileBytes - vlog::noteRoomBytes;

    // File plus line exactly at the limit: no rotation.
    fill (logFile(), lineLimit - lineBytes (message));
    vlog::append (message);
    EXPECT_EQ (logFile().getSize(), lineLimit);
    EXPECT_FALSE (logFile (vlog::rotatedName (1)).exists());

    // One byte more: the old file becomes quarel.1.log and the line starts a new file.
    fill (logFile(), lineLimit - lineBytes (message) + 1);
    vlog::append (message);
    EXPECT_EQ (logFile (vlog::rotatedName (1)).getSize(), lineLimit - lineBytes (message) + 1);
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

    const auto lines = linesOf (logFile());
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

// Two hosts logging at once across a rotation: the old file is rotated exactly once (the copy it
// pushes out stays), and every line of both processes is kept whole, in each writer's order.
TEST_F (LogFolder, TwoProcessesLoggingAcrossARotationLoseNothing)
{
    constexpr int perWriter = 3000, padding = 230;
    const juce::String older ("the log before these writers\n");
    logFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (logFile (vlog::rotatedName (1)).replaceWithData (older.toRawUTF8(), older.getNumBytesAsUTF8()));

    const juce::StringArray writers { "alpha", "beta" };
    ASSERT_NO_FATAL_FAILURE (runWriters (writers, perWriter, padding));

    // 6000 lines of about 260 bytes: one rotation, and everything fits in the current and previous file.
    EXPECT_EQ (logFile (vlog::rotatedName (2)).loadFileAsString(), older) << "rotated once, the oldest copy kept";
    EXPECT_LE (logFile (vlog::rotatedName (1)).getSize(), vlog::maxFileBytes);

    WriterLines order (writers, padding);
    for (const auto& name : { vlog::rotatedName (1), juce::String ("quarel.log") })
    {
        for (const auto& line : linesOf (logFile (name)))
        {
            const auto writer = order.writerOf (line);
            ASSERT_GE (writer, 0) << name << ": " << line;
            ASSERT_TRUE (order.isNextOf (writer, line)) << name << ": " << line;
        }
    }
    for (int w = 0; w < writers.size(); ++w)
        EXPECT_EQ (order.linesOf (w), perWriter) << writers[w];
}

// A logs folder that cannot be locked (one the user may write but not read, a file system without locks) may
// not be rotated, since another process could be rotating it too: the lines stop short of the limit instead,
// and the rest up to the limit is kept for the notes on what was left out.
TEST_F (LogFolder, WithoutTheFolderLockTheFileStopsAtTheLimit)
{
    const auto lineLimit = vlog::maxFileBytes - vlog::noteRoomBytes;
    fill (logFile(), lineLimit - lineBytes ("fits"));
    const auto now = juce::Time::getCurrentTime();
    const auto folder = logFile().getParentDirectory();
    const auto written = vlog::writeLines (folder, { { vlog::lineFor ("fits", now) }, { vlog::lineFor ("over", now) } }, false);
    EXPECT_EQ (written.count, 1u);
    EXPECT_EQ (written.stoppedBy, vlog::LossCause::sizeLimit);
    EXPECT_EQ (logFile().getSize(), lineLimit);
    EXPECT_TRUE (logFile().loadFileAsString().endsWith (" fits\n"));

    // A closing note takes the room kept for it, up to the limit and no further.
    const auto note = juce::String::repeatedString ("n", (int) vlog::noteRoomBytes - 21);
    EXPECT_EQ (vlog::writeLines (folder, { { vlog::lineFor (note, now), true }, { vlog::lineFor (note, now), true } }, false).count, 1u);
    EXPECT_EQ (logFile().getSize(), vlog::maxFileBytes);
    EXPECT_FALSE (logFile (vlog::rotatedName (1)).exists());
}

// Two hosts appending without the lock race between the size check and the write: still the file ends at the
// limit at most, and every line in it but the last is whole and in its writer's order.
TEST_F (LogFolder, TwoProcessesWithoutTheFolderLockStopAtTheLimit)
{
    constexpr int perWriter = 2000, padding = 230;
    fill (logFile(), vlog::maxFileBytes - 300000);
    const juce::StringArray writers { "alpha", "beta" };
    ASSERT_NO_FATAL_FAILURE (runWriters (writers, perWriter, padding, "unlocked"));

    EXPECT_LE (logFile().getSize(), vlog::maxFileBytes);
    EXPECT_GT (logFile().getSize(), vlog::maxFileBytes - vlog::noteRoomBytes - 2 * lineBytes ("alpha 0000 " + juce::String::repeatedString ("-", padding)));
    EXPECT_FALSE (logFile (vlog::rotatedName (1)).exists());

    const auto lines = linesOf (logFile());
    WriterLines order (writers, padding);
    for (int i = 1; i < lines.size() - 1; ++i)
    {
        const auto writer = order.writerOf (lines[i]);
        ASSERT_GE (writer, 0) << lines[i];
        ASSERT_TRUE (order.isNextOf (writer, lines[i])) << lines[i];
    }
}

// A stopped host, a hung network home or any tool holding the log folder: the caller goes on at once, and
// the lines follow, in order, as soon as the holder lets go, without another line having to come.
TEST_F (LogFolder, AnotherProcessHoldingTheFolderDelaysTheLinesNeverTheCaller)
{
    vlog::append ("before");
    LockHolder holder (logFile().getParentDirectory());
    ASSERT_TRUE (holder.holds()) << "flock (util-linux) runs";

    double longestMs = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        vlog::append ("while held " + juce::String (i));
        longestMs = std::max (longestMs, millisecondsSince (start));
    }
    EXPECT_LT (longestMs, 500.0) << "no caller waits for the holder";  // a waiting one waits until the release
    juce::Thread::sleep (100);
    EXPECT_EQ (messages(), juce::StringArray ("before")) << "never written past the lock";

    holder.release();
    vlog::append ("after");
    ASSERT_TRUE (waitForMessages (5));
    EXPECT_EQ (messages(), juce::StringArray ({ "before", "while held 0", "while held 1", "while held 2", "after" }));
}

// Held long enough for the waiting lines to pass the bound: the lines that fit are kept in order, the rest
// are counted, and the count stands in the log where they would have been.
TEST_F (LogFolder, LinesBeyondTheBoundAreCountedWhereTheyWereLost)
{
    logFile().getParentDirectory().createDirectory();
    LockHolder holder (logFile().getParentDirectory());
    ASSERT_TRUE (holder.holds());

    const auto big = juce::String::repeatedString ("x", 100000);
    const int fitting = (int) (vlog::LogQueue::capacityBytes / (size_t) lineBytes (big + "00"));
    for (int i = 0; i < fitting + 3; ++i)
        vlog::append (juce::String (i).paddedLeft ('0', 2) + big);

    holder.release();
    vlog::append ("next");
    ASSERT_TRUE (waitForMessages (fitting + 2));

    const auto lines = messages();
    ASSERT_EQ (lines.size(), fitting + 2);
    for (int i = 0; i < fitting; ++i)
        EXPECT_EQ (lines[i], juce::String (i).paddedLeft ('0', 2) + big) << i;
    EXPECT_EQ (lines[fitting], "3 log lines lost before this one: 3 while another process held the log folder locked");
    EXPECT_EQ (lines[fitting + 1], "next");
}

// Every way the log loses lines, with real parts: another process holding the folder (alone, then with writes
// that fail), a folder that cannot be locked, a full disk. The note after them counts the lines by cause.
TEST_F (LogFolder, TheNoteOnLostLinesNamesEachCauseWithItsCount)
{
    const auto logs = logFile().getParentDirectory();
    const auto big = juce::String::repeatedString ("x", 100000);
    const int fitting = (int) (vlog::LogQueue::capacityBytes / (size_t) lineBytes (big + "00"));
    const auto solo = [] (int i) { return "solo " + juce::String (i) + " " + juce::String::repeatedString ("-", 200); };
    const juce::String held (" while another process held the log folder locked"), failed (" because writing them failed"),
                       unrotated (" at the size limit, since rotating the log failed");

    // The messages other than the big lines and the filler.
    const auto shortMessages = [this]
    {
        juce::StringArray result;
        for (const auto& message : messages())
            if (message.length() < 1000)
                result.add (message);
        return result;
    };
    const auto overflowWhileHeld = [&] (const std::function<void()>& beforeTheRelease)
    {
        ASSERT_TRUE (logs.createDirectory().wasOk());
        LockHolder holder (logs);
        ASSERT_TRUE (holder.holds()) << "flock (util-linux) runs";
        for (int i = 0; i < fitting + 3; ++i)
            vlog::append (juce::String (i).paddedLeft ('0', 2) + big);
        beforeTheRelease();
        holder.release();
        vlog::flush (20000);
    };

    const struct { const char* cause; std::function<std::optional<juce::StringArray>()> loseLines; juce::StringArray logged; } table[] = {
        { "another process holds the folder",
          [&]() -> std::optional<juce::StringArray>
          {
              overflowWhileHeld ([] {});
              return shortMessages();
          },
          { "3 log lines lost before this one: 3" + held } },
        { "another process holds the folder, then the writes fail",
          [&]() -> std::optional<juce::StringArray>
          {
              overflowWhileHeld ([this] { logFile().createDirectory(); });   // no line can be written
              logFile().deleteRecursively();
              vlog::append ("next");
              return shortMessages();
          },
          { juce::String (fitting + 3) + " log lines lost before this one: 3" + held + "; " + juce::String (fitting) + failed, "next" } },
        { "a folder that cannot be locked, at the size limit",
          [&]() -> std::optional<juce::StringArray>
          {
              fill (logFile(), vlog::maxFileBytes - vlog::noteRoomBytes - 2 * lineBytes (solo (0)));
              {
                  const FolderModes unreadable (logs, 0333);
                  runWriters ({ "solo" }, 10, 200, "unlockable");
              }
              EXPECT_LE (logFile().getSize(), vlog::maxFileBytes);
              return shortMessages();
          },
          { solo (0), solo (1), "8 log lines lost before this one: 8 at the size limit, since a log folder that cannot be locked is never rotated" } },
        { "a folder that cannot be written, with the log 200 bytes short of the limit",
          [&]() -> std::optional<juce::StringArray>
          {
              fill (logFile(), 1048376);
              {
                  const FolderModes unwritable (logs, 0555);
                  runWriters ({ "solo" }, 20, 200, "unwritable");
              }
              EXPECT_LE (logFile().getSize(), vlog::maxFileBytes);
              EXPECT_FALSE (logFile (vlog::rotatedName (1)).exists());
              return shortMessages();
          },
          { "20 log lines lost before this one: 20" + unrotated } },
        { "a folder that cannot be written, until it can again",
          [&]() -> std::optional<juce::StringArray>
          {
              fill (logFile(), 1048376);
              {
                  const FolderModes unwritable (logs, 0555);
                  asAnOrdinaryUser ([] { for (int i = 0; i < 3; ++i) vlog::append ("refused " + juce::String (i)); });
              }
              EXPECT_EQ (logFile().getSize(), 1048376);
              vlog::append ("next");
              EXPECT_EQ (logFile (vlog::rotatedName (1)).getSize(), 1048376) << "rotated as it was";
              return shortMessages();
          },
          { "3 log lines lost before this one: 3" + unrotated, "next" } },
        { "a full disk",
          [&]() -> std::optional<juce::StringArray>
          {
              const FullDiskAt disk (logs, 4);
              if (! disk.isMounted())
                  return std::nullopt;
              EXPECT_TRUE (disk.fill());
              vlog::append ("lost 1");
              vlog::append ("lost 2");
              logs.getChildFile (".filler").deleteFile();
              vlog::flush (5000);
              return shortMessages();   // read while the full disk is there to read
          },
          { "2 log lines lost before this one: 2" + failed } },
    };

    for (const auto& row : table)
    {
        logs.deleteRecursively();
        vlog::setFolderOverride (logs);   // counts nothing lost before
        const auto result = row.loseLines();
        if (! result.has_value())
        {
            std::printf ("[ SKIPPED  ] %s: mounting a small file system needs root or CAP_SYS_ADMIN\n", row.cause);
            continue;
        }
        EXPECT_EQ (result->joinIntoString ("\n"), row.logged.joinIntoString ("\n")) << row.cause;
    }
}

// A log made read-only (by hand, by a backup tool) in a folder that may be written is set aside as a full one
// is, whatever its size: the lines go on into a new file and none is lost; the read-only log is kept as it was.
TEST_F (LogFolder, AReadOnlyLogInAWritableFolderIsSetAsideAndNoLineIsLost)
{
    for (const juce::int64 size : { 100, 1048000 })
    {
        SCOPED_TRACE (size);
        logFile().getParentDirectory().deleteRecursively();
        fill (logFile(), size);
        ASSERT_EQ (::chmod (logFile().getFullPathName().toRawUTF8(), 0444), 0);
        asAnOrdinaryUser ([] { for (int i = 0; i < 101; ++i) vlog::append ("line " + juce::String (i)); });

        juce::StringArray expected;
        for (int i = 0; i < 101; ++i)
            expected.add ("line " + juce::String (i));
        EXPECT_EQ (messages().joinIntoString ("\n"), expected.joinIntoString ("\n"));
        EXPECT_EQ (logFile (vlog::rotatedName (1)).getSize(), size);
    }
}

// Two hosts finding the log read-only: the first to write sets it aside, once, and the lines of both go on
// whole and in order into the new file.
TEST_F (LogFolder, TwoProcessesFindingTheLogReadOnlySetItAsideOnceAndLoseNothing)
{
    constexpr int perWriter = 1000, padding = 230;
    fill (logFile(), 1048000);
    ASSERT_EQ (::chmod (logFile().getFullPathName().toRawUTF8(), 0444), 0);

    const juce::StringArray writers { "alpha", "beta" };
    ASSERT_NO_FATAL_FAILURE (runWriters (writers, perWriter, padding, "readonly"));
    EXPECT_EQ (logFile (vlog::rotatedName (1)).getSize(), 1048000);
    EXPECT_FALSE (logFile (vlog::rotatedName (2)).exists());

    WriterLines order (writers, padding);
    for (const auto& line : linesOf (logFile()))
    {
        const auto writer = order.writerOf (line);
        ASSERT_GE (writer, 0) << line;
        ASSERT_TRUE (order.isNextOf (writer, line)) << line;
    }
    for (int w = 0; w < writers.size(); ++w)
        EXPECT_EQ (order.linesOf (w), perWriter) << writers[w];
}

// Two hosts logging past the size limit into a folder where the log cannot be rotated, because the folder cannot
// be locked or cannot be written: the lines that fit stay whole and in their order, the file stays within the
// limit, and each process leaves its own note, in the room kept for notes, counting what it left out.
TEST_F (LogFolder, TwoProcessesInAFolderWhereTheLogCannotBeRotatedEachNoteWhatTheyLeftOut)
{
    constexpr int perWriter = 2000, padding = 230;
    const struct { const char* mode; mode_t folderModes; const char* cause; } table[] = {
        { "unlockable", 0333, " at the size limit, since a log folder that cannot be locked is never rotated" },
        { "unwritable", 0555, " at the size limit, since rotating the log failed" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.mode);
        logFile().getParentDirectory().deleteRecursively();
        fill (logFile(), vlog::maxFileBytes - 300000);
        const juce::StringArray writers { "alpha", "beta" };
        {
            const FolderModes modes (logFile().getParentDirectory(), row.folderModes);
            ASSERT_NO_FATAL_FAILURE (runWriters (writers, perWriter, padding, row.mode));
        }
        EXPECT_LE (logFile().getSize(), vlog::maxFileBytes);
        EXPECT_FALSE (logFile (vlog::rotatedName (1)).exists());

        const auto lines = linesOf (logFile());
        WriterLines order (writers, padding);
        int notes = 0, lost = 0;
        for (int i = 1; i < lines.size(); ++i)
        {
            const auto writer = order.writerOf (lines[i]);
            if (writer >= 0)
            {
                ASSERT_TRUE (order.isNextOf (writer, lines[i])) << lines[i];
                continue;
            }
            const auto count = lines[i].substring (20).getIntValue();
            EXPECT_TRUE (isLogLine (lines[i], juce::String (count) + " log lines lost before this one: " + juce::String (count) + row.cause)) << lines[i];
            ++notes;
            lost += count;
        }
        EXPECT_EQ (notes, 2) << "one note from each process";
        EXPECT_EQ (order.linesOf (0) + order.linesOf (1) + lost, 2 * perWriter) << "every line written or counted";
        EXPECT_GT (lost, 0);
    }
}

// A host unloading the plug-in while another process holds the log folder (a stopped host, a backup tool) waits
// a moment for the holder, then appends what still waits without the folder's lock, as in a folder that cannot
// be locked: the lines that fit below the room kept for notes are written, the others counted in a note. Two
// hosts unload at once, so that each appends while the other does.
TEST_F (LogFolder, LinesStillWaitingAtUnloadAreWrittenOrCountedWhileTheFolderIsHeld)
{
    constexpr int perWriter = 6, padding = 200;
    const juce::StringArray writers { "alpha", "beta" };
    const auto lineLimit = vlog::maxFileBytes - vlog::noteRoomBytes;
    const juce::String held (" log lines lost before this one: 6 while another process held the log folder locked");
    const struct { const char* room; juce::int64 logBefore; int written; } table[] = {
        { "room for every line", 0, perWriter },
        { "no room for a line", lineLimit - 100, 0 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.room);
        logFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (logFile().getParentDirectory().createDirectory().wasOk());
        if (row.logBefore > 0)
            fill (logFile(), row.logBefore);

        LockHolder holder (logFile().getParentDirectory());
        ASSERT_TRUE (holder.holds()) << "flock (util-linux) runs";
        ASSERT_NO_FATAL_FAILURE (runWriters (writers, perWriter, padding, "unloaded"));

        // Read while the holder still holds the folder.
        EXPECT_LE (logFile().getSize(), vlog::maxFileBytes);
        WriterLines order (writers, padding);
        juce::StringArray notes;
        for (const auto& line : linesOf (logFile()))
        {
            if (line.length() > 1000)
                continue;   // the filler
            const auto writer = order.writerOf (line);
            if (writer >= 0)
                EXPECT_TRUE (order.isNextOf (writer, line)) << line;
            else
                notes.add (line.substring (20));
        }
        EXPECT_EQ (order.linesOf (0), row.written);
        EXPECT_EQ (order.linesOf (1), row.written);
        EXPECT_EQ (notes.joinIntoString ("\n"), row.written == perWriter ? juce::String() : "6" + held + "\n6" + held);
    }
}

// A full disk cuts a line short; once there is room again the next line starts a line of its own, after
// one that says a line was lost.
TEST_F (LogFolder, ALineCutByAFullDiskLeavesTheNextOnALineOfItsOwn)
{
    fill (logFile(), 1000);

    // The file-size limit stands in for the full disk: a write past it stops short, then fails.
    rlimit saved {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    full.rlim_cur = 1000 + 40;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &full), 0);
    vlog::append ("cut short " + juce::String::repeatedString ("y", 100));
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (logFile().getSize(), 1040) << "the line was cut";

    vlog::append ("next");

    const auto lines = linesOf (logFile());
    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (lines[1].substring (20).startsWith ("cut short yyy")) << lines[1];
    EXPECT_EQ (lines[1].length(), 40);
    EXPECT_TRUE (isLogLine (lines[2], "1 log line lost before this one: 1 because writing them failed")) << lines[2];
    EXPECT_TRUE (isLogLine (lines[3], "next")) << lines[3];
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

// What the log records for the user: one line per prepare with its figures, and one per refused file
// saying why; nothing per audio block.
TEST (LogLines, EachPrepareLeavesOneLineWithItsFigures)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    QuarelProcessor processor;

    processor.prepareToPlay (44100.0, 256);
    const int naturalLatency = processor.getLatencySamples();
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        audio.clear();
        processor.processBlock (audio, midi);
    }
    auto* phase = processor.parameters.getParameter ("phase");
    phase->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (96000.0, 1024);
    const int linearLatency = processor.getLatencySamples();
    ASSERT_GT (linearLatency, naturalLatency);

    // The processor outside a wrapper counts as the CLAP deliverable, whose wrapper type JUCE leaves undefined.
    EXPECT_EQ (log.messages(), juce::StringArray ("Prepared CLAP: 44100 Hz, block 256, latency " + juce::String (naturalLatency) + " samples",
                                                  "Prepared CLAP: 96000 Hz, block 1024, latency " + juce::String (linearLatency) + " samples"));
}

TEST (LogLines, ARefusedPresetFileSaysWhy)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();

    const auto folder = sandbox.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (folder.getChildFile ("a folder.quarel").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("garbled.quarel").replaceWithText ("<?xml version=\"1.0\"?>\n<QUARELPRESET a1Gain=\"3"));
    ASSERT_TRUE (folder.getChildFile ("foreign.quarel").replaceWithText ("<?xml version=\"1.0\"?>\n<OTHER a1Gain=\"3\"/>"));

    const std::pair<const char*, const char*> refused[] = {
        { "missing.quarel", "it does not exist" },
        { "a folder.quarel", "it is not a file" },
        { "garbled.quarel", "it is not a QUAREL preset, or it is damaged or cut short" },
        { "foreign.quarel", "it is not a QUAREL preset, or it is damaged or cut short" },
    };
    juce::StringArray expected;
    for (const auto& [name, reason] : refused)
    {
        EXPECT_FALSE (platform.loadPresetFile (folder.getChildFile (name))) << name;
        expected.add ("Preset file refused: " + juce::String (name) + " (" + reason + ")");
    }
    EXPECT_EQ (log.messages(), expected);
}
