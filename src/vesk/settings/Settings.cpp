#include "Settings.h"

#include "SettingsFileLock.h"

#include <memory>

namespace vesk::settings
{
namespace
{
    // The lock is declared first so that it is destroyed last, after the holder has saved and gone.
    struct State
    {
        juce::CriticalSection lock;
        std::unique_ptr<juce::PropertiesFile> holder;
        bool releaserRegistered = false;
        juce::File folderOverride;
    };

    State& state()
    {
        static State s;
        return s;
    }

    // JUCE 7 puts its Linux default under ~/, not ~/.config: the location is built here, once, for file() and folder().
    juce::File location (const State& s)
    {
        const auto o = options();
        const auto dir = s.folderOverride != juce::File()
                             ? s.folderOverride
                             : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (o.folderName);
        return dir.getChildFile (o.applicationName + o.filenameSuffix);
    }

    // Caller holds the lock.
    juce::PropertiesFile& objectLocked (State& s)
    {
        if (s.holder == nullptr)
            s.holder = std::make_unique<juce::PropertiesFile> (location (s), options());

        // Without a message manager there is no shut-down list yet; the next call tries again.
        if (! s.releaserRegistered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            s.releaserRegistered = true;
            new Releaser();
        }

        return *s.holder;
    }

    // Values on disk replace those in memory, unless a failed save left ours newer, or there is no readable file.
    void reloadFromDisk (juce::PropertiesFile& props)
    {
        if (props.needsToBeSaved() || ! props.getFile().existsAsFile())
            return;

        auto kept = props.getAllProperties();
        props.getAllProperties().clear();

        if (! props.reload())
            props.getAllProperties() = std::move (kept);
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
    const juce::ScopedLock sl (s.lock);
    return &objectLocked (s);
}

juce::File folder()
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    return location (s).getParentDirectory();
}

void setFolderOverride (const juce::File& newFolder)
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);

    if (newFolder == s.folderOverride)
        return;

    s.folderOverride = newFolder;
    s.holder.reset();
}

bool update (const std::function<void (juce::PropertiesFile&)>& edit)
{
    thread_local int depth = 0;

    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    auto& props = objectLocked (s);

    if (depth > 0)
    {
        edit (props);
        return props.saveIfNeeded();
    }

    struct DepthScope
    {
        DepthScope() { ++depth; }
        ~DepthScope() { --depth; }
    } depthScope;

    const auto target = props.getFile();

    // An empty folder in the file's place would block every save; a folder with content is left alone.
    if (target.isDirectory())
        target.deleteFile();

    const SettingsFileLock fileLock (target.getSiblingFile ("settings.lock"), 1000);
    const juce::ScopedLock valuesLock (props.getLock());

    reloadFromDisk (props);
    edit (props);
    return props.saveIfNeeded();
}

Releaser::~Releaser()
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    s.holder.reset();
    s.releaserRegistered = false;
}
}
