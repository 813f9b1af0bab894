#include "Settings.h"

#include "BackgroundWriter.h"
#include "SettingsDocument.h"
#include "SettingsFileLock.h"
#include "vesk/log/LogFile.h"
#include "vesk/text/FileSafety.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::settings
{
namespace
{
    using Edit = std::function<void (juce::PropertySet&)>;

    using Clock = std::chrono::steady_clock;

    // When the folder changes, pending changes get this long to reach the old one.
    constexpr int folderChangeWaitMs = 2000;

    // A host's exit runs JUCE's shut-down and then unloads the plug-in: both together wait this long at most
    // for pending changes while another process holds the lock.
    constexpr int exitWaitMs = 1000;

    // The values an edit is running on, so that an update from inside it applies to the same values.
    thread_local juce::PropertySet* editing = nullptr;

    void applyEdit (const Edit& edit, juce::PropertySet& values)
    {
        auto* const outer = editing;
        editing = &values;
        edit (values);
        editing = outer;
    }

    // The copy in memory never writes: only the locked update does.
    juce::PropertiesFile::Options memoryOptions()
    {
        auto o = options();
        o.doNotSave = true;
        o.millisecondsBeforeSaving = -1;
        return o;
    }

    struct State;
    void writeInBackground (State& s, int stopDescriptor);
    bool flushUntil (State& s, Clock::time_point deadline);
    Clock::time_point exitDeadline (State& s);

    // What the process holds: the copy in memory is always the file as last read plus the pending edits.
    struct State
    {
        ~State()
        {
            shuttingDown = true;
            flushUntil (*this, exitDeadline (*this));
        }

        std::recursive_mutex lock;
        std::condition_variable_any progress;        // after every attempt of the settings thread
        std::unique_ptr<juce::PropertiesFile> memory;
        bool releaserRegistered = false;
        juce::File folderOverride;
        int generation = 0;                          // the folder changed: a write in flight belongs to the old one
        std::vector<Edit> pending;                   // in memory, not yet on disk, in order
        FileStamp loadedStamp;
        bool loaded = false;
        bool damageToSetAside = false;
        int backgroundAttempts = 0;
        std::optional<Clock::time_point> exitEnds;  // set by the first exit wait, shared by the next
        std::atomic<bool> shuttingDown { false };

        // Last, so that the thread stops before anything it uses goes.
        BackgroundWriter writer { "QUAREL settings", [this] (int stop) { writeInBackground (*this, stop); } };
    };

    State& state()
    {
        static State s;
        return s;
    }

    using Guard = std::lock_guard<std::recursive_mutex>;

    // JUCE 7 puts its Linux default under ~/, not ~/.config: the location is built here for everything.
    juce::File locationLocked (const State& s)
    {
        const auto o = options();
        const auto dir = s.folderOverride != juce::File()
                             ? s.folderOverride
                             : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (o.folderName);
        return dir.getChildFile (o.applicationName + o.filenameSuffix);
    }

    juce::File lockFileFor (const juce::File& settingsFile)
    {
        return settingsFile.getSiblingFile ("settings.lock");
    }

    void rebuildLocked (State& s, const juce::StringPairArray& base)
    {
        auto& memory = *s.memory;
        {
            const juce::ScopedLock sl (memory.getLock());
            memory.getAllProperties() = base;
        }
        for (const auto& edit : s.pending)
            applyEdit (edit, memory);
    }

    // Reads the file again when it is not the one last read: another process (or thread) wrote it.
    void refreshLocked (State& s)
    {
        const auto target = locationLocked (s);
        if (s.loaded && stampOf (target) == s.loadedStamp)
            return;

        const auto disk = readSettingsFile (target);
        if (disk.state == DiskSettings::State::damaged)
            s.damageToSetAside = true;

        rebuildLocked (s, disk.values);
        s.loadedStamp = disk.stamp;
        s.loaded = true;
    }

    juce::PropertiesFile& memoryLocked (State& s)
    {
        if (s.memory == nullptr)
        {
            s.memory = std::make_unique<juce::PropertiesFile> (juce::File(), memoryOptions());
            s.loaded = false;
        }

        if (editing == nullptr)
            refreshLocked (s);

        // Without a message manager there is no shut-down list yet; the next call tries again.
        if (! s.releaserRegistered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            s.releaserRegistered = true;
            s.exitEnds.reset();
            new Releaser();
        }

        return *s.memory;
    }

    struct SyncOutcome
    {
        bool written = false;
        juce::String logLine;
    };

    // The caller holds the settings lock: read what is on disk, set a damaged file aside, apply the
    // pending edits, replace the file.
    SyncOutcome syncHoldingTheLock (State& s)
    {
        std::vector<Edit> edits;
        juce::File target;
        int generation = 0;
        {
            const Guard guard (s.lock);
            edits = s.pending;
            target = locationLocked (s);
            generation = s.generation;
        }

        SyncOutcome outcome;
        auto disk = readSettingsFile (target);

        if (disk.state == DiskSettings::State::damaged)
        {
            const auto aside = setAside (target);
            outcome.logLine = "Settings file damaged (" + disk.problem + "): "
                            + (aside != juce::File() ? "kept as " + aside.getFileName() + ", defaults in use"
                                                     : juce::String ("could not be moved aside, left as it is; defaults in use"));
            if (aside != juce::File())
                disk = readSettingsFile (target);
            else
                disk.state = DiskSettings::State::blocked;
        }
        else if (disk.state == DiskSettings::State::blocked && target.isDirectory() && target.deleteFile())
        {
            // An empty folder in the file's place would block every write; one with content is left alone.
            disk = readSettingsFile (target);
        }

        auto values = disk.values;
        auto stamp = disk.stamp;
        outcome.written = edits.empty();

        if (! edits.empty() && disk.state != DiskSettings::State::blocked)
        {
            juce::PropertySet edited (false);
            edited.getAllProperties() = values;
            for (const auto& edit : edits)
                applyEdit (edit, edited);

            // Through a link to the file it names: replacing the link would cut off whatever keeps the real file.
            const auto result = writeSettingsFile (text::followLinks (target), edited.getAllProperties());
            if (result == WriteResult::written)
            {
                values = edited.getAllProperties();
                stamp = stampOf (target);
                outcome.written = true;
            }
            else if (result == WriteResult::tooLarge)
            {
                // Trying again would give the same answer: these changes are dropped, the file keeps what it had.
                outcome.written = true;
                outcome.logLine = (outcome.logLine.isNotEmpty() ? outcome.logLine + "; " : juce::String())
                                + "Settings not saved: " + juce::String ((int) edits.size())
                                + " change(s) would make settings.xml larger than a settings file can be";
            }
        }

        {
            const Guard guard (s.lock);
            if (s.generation == generation)
            {
                if (outcome.written)
                    s.pending.erase (s.pending.begin(), s.pending.begin() + (std::ptrdiff_t) edits.size());

                s.damageToSetAside = false;

                if (s.memory != nullptr)
                {
                    rebuildLocked (s, values);
                    s.loadedStamp = stamp;
                    s.loaded = true;
                }
            }
        }
        return outcome;
    }

    void logLine (const State& s, const juce::String& line)
    {
        // Not while the process unloads: the log's own statics may be gone.
        if (line.isNotEmpty() && ! s.shuttingDown)
            log::append (line);
    }

    enum class SyncResult { written, busy, impossible };

    // Writes now when the lock is free, on the caller's thread; never waits for another process.
    SyncResult syncIfFree (State& s)
    {
        juce::File target;
        {
            const Guard guard (s.lock);
            target = locationLocked (s);
        }

        SyncOutcome outcome;
        {
            SettingsFileLock lock (lockFileFor (target));
            if (! lock.isOpen())
                return SyncResult::impossible;
            if (! lock.tryLock())
                return SyncResult::busy;
            outcome = syncHoldingTheLock (s);
        }

        logLine (s, outcome.logLine);
        return outcome.written ? SyncResult::written : SyncResult::impossible;
    }

    bool hasWorkLocked (const State& s)
    {
        return ! s.pending.empty() || s.damageToSetAside;
    }

    // On the settings thread: waits for the lock as long as it takes, then writes everything pending.
    void writeInBackground (State& s, int stopDescriptor)
    {
        for (;;)
        {
            juce::File target;
            {
                const Guard guard (s.lock);
                if (! hasWorkLocked (s))
                    break;
                target = locationLocked (s);
            }

            SyncOutcome outcome;
            {
                SettingsFileLock lock (lockFileFor (target));
                if (! lock.isOpen() || ! lock.waitForLock (stopDescriptor))
                    break;
                outcome = syncHoldingTheLock (s);
            }

            logLine (s, outcome.logLine);
            if (! outcome.written)
                break;   // the folder can't take it: the next change tries again
        }

        {
            const Guard guard (s.lock);
            ++s.backgroundAttempts;
        }
        s.progress.notify_all();
    }

    void startSync (State& s)
    {
        if (syncIfFree (s) == SyncResult::busy)
            s.writer.wake();
    }

    Clock::time_point exitDeadline (State& s)
    {
        const Guard guard (s.lock);
        if (! s.exitEnds.has_value())
            s.exitEnds = Clock::now() + std::chrono::milliseconds (exitWaitMs);
        return *s.exitEnds;
    }

    bool flushUntil (State& s, Clock::time_point deadline)
    {
        for (;;)
        {
            {
                const Guard guard (s.lock);
                if (! hasWorkLocked (s))
                    return true;
            }

            const auto result = syncIfFree (s);
            if (result == SyncResult::written)
                continue;
            if (result == SyncResult::impossible)
                return false;

            std::unique_lock<std::recursive_mutex> lock (s.lock);
            const auto attempts = s.backgroundAttempts;
            s.writer.wake();
            if (! s.progress.wait_until (lock, deadline, [&] { return ! hasWorkLocked (s) || s.backgroundAttempts != attempts; }))
                return false;
        }
    }
}

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "settings";
    o.filenameSuffix = ".xml";
    o.folderName = "Vesk DSP/QUAREL EQ";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::PropertiesFile* file()
{
    auto& s = state();
    juce::PropertiesFile* memory = nullptr;
    bool damaged = false;
    {
        const Guard guard (s.lock);
        memory = &memoryLocked (s);
        damaged = s.damageToSetAside && editing == nullptr;
    }

    if (damaged)
        startSync (s);

    return memory;
}

juce::File folder()
{
    return diskFile().getParentDirectory();
}

juce::File diskFile()
{
    auto& s = state();
    const Guard guard (s.lock);
    return locationLocked (s);
}

void setFolderOverride (const juce::File& newFolder)
{
    auto& s = state();
    {
        const Guard guard (s.lock);
        if (newFolder == s.folderOverride)
            return;
    }

    flushUntil (s, Clock::now() + std::chrono::milliseconds (folderChangeWaitMs));

    const Guard guard (s.lock);
    s.folderOverride = newFolder;
    ++s.generation;
    s.pending.clear();
    s.damageToSetAside = false;
    s.memory.reset();
    s.loaded = false;
}

bool update (const std::function<void (juce::PropertySet&)>& edit)
{
    if (editing != nullptr)
    {
        edit (*editing);
        return true;
    }

    auto& s = state();
    {
        const Guard guard (s.lock);
        applyEdit (edit, memoryLocked (s));
        s.pending.push_back (edit);
    }

    const auto result = syncIfFree (s);
    if (result == SyncResult::busy)
        s.writer.wake();
    return result == SyncResult::written;
}

bool flush (int timeoutMs)
{
    return flushUntil (state(), Clock::now() + std::chrono::milliseconds (timeoutMs));
}

Releaser::~Releaser()
{
    auto& s = state();
    if (! flushUntil (s, exitDeadline (s)))
        logLine (s, "Settings changes not written yet: the settings file stayed locked or not writable");

    const Guard guard (s.lock);
    s.memory.reset();
    s.loaded = false;
    s.releaserRegistered = false;
}
}
