#include "SettingsDocument.h"

#include "vesk/text/FileSafety.h"
#include "vesk/text/XmlReader.h"
#include "vesk/text/XmlWriter.h"

#include <sys/stat.h>

#include <map>
#include <vector>

namespace vesk::settings
{
namespace
{
    // A settings file holds a few lists; anything far larger is not one.
    constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

    using text::XmlNode;

    const char* const rootTag = "PROPERTIES";
    const char* const valueTag = "VALUE";

    DiskSettings withState (DiskSettings::State state, const FileStamp& stamp, const juce::String& problem = {})
    {
        DiskSettings result;
        result.state = state;
        result.stamp = stamp;
        result.problem = problem;
        return result;
    }

    // JUCE's single-line writer (valueOf's) reads a null line end when, inside what it writes, an element
    // follows text and holds elements or long attributes itself. No settings writer stores a value like that.
    bool hasElementAfterText (const XmlNode& value)
    {
        // A list of elements still to look at rather than recursion, as the writer's own would be.
        std::vector<const XmlNode*> toVisit { &value };
        while (! toVisit.empty())
        {
            const auto* element = toVisit.back();
            toVisit.pop_back();

            bool afterText = false;
            for (const auto& child : element->children)
            {
                if (child.isText())
                    afterText = true;
                else if (afterText)
                    return true;
                toVisit.push_back (&child);
            }
        }
        return false;
    }

    const XmlNode* firstChildElement (const XmlNode& element)
    {
        for (const auto& child : element.children)
            if (! child.isText())
                return &child;
        return nullptr;
    }

    // As JUCE's PropertiesFile reads it: a value that looked like XML was stored as a child element.
    juce::String valueOf (const XmlNode& element)
    {
        if (const auto* child = firstChildElement (element))
            return child->toJuceElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        return element.getAttribute ("val");
    }
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FileStamp stampOf (const juce::File& file)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return stamp;

    stamp.exists = true;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

DiskSettings readSettingsFile (const juce::File& file)
{
    const auto stamp = stampOf (file);
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return withState (DiskSettings::State::missing, stamp);

    if (S_ISDIR (info.st_mode))
        return withState (DiskSettings::State::blocked, stamp, "a folder");
    if (! S_ISREG (info.st_mode))
        return withState (DiskSettings::State::damaged, stamp, "not a regular file");
    if (info.st_size == 0)
        return withState (DiskSettings::State::missing, stamp);
    if (info.st_size > maxSettingsFileBytes)
        return withState (DiskSettings::State::damaged, stamp, "larger than a settings file can be");

    const auto bytes = text::readRegularFile (file, (size_t) maxSettingsFileBytes);
    if (! bytes.has_value())
        return withState (DiskSettings::State::blocked, stamp, "cannot be read");

    auto result = readSettingsBytes (bytes->getData(), bytes->getSize());
    result.stamp = stamp;
    return result;
}

DiskSettings readSettingsBytes (const void* data, size_t size)
{
    if (size == 0)
        return withState (DiskSettings::State::missing, {});

    const auto reading = text::readXml (data, size);
    if (! reading.root.has_value())
        return withState (DiskSettings::State::damaged, {}, reading.problem);
    if (reading.root->tag != rootTag)
        return withState (DiskSettings::State::damaged, {}, "not a settings document");

    // Handed over as a map: the pairs' own set looks through every key each time. A later value of a name wins.
    std::map<juce::String, juce::String> byName;
    for (const auto& element : reading.root->children)
    {
        if (element.tag != valueTag)
            continue;
        const auto name = element.getAttribute ("name");
        if (name.isEmpty())
            continue;
        if (const auto* child = firstChildElement (element); child != nullptr && hasElementAfterText (*child))
            return withState (DiskSettings::State::damaged, {}, "a value of text and elements mixed");
        byName[name] = valueOf (element);
    }

    auto result = withState (DiskSettings::State::read, {});
    result.values.addMap (byName);

    // What is taken must write back as a file that reads: a value spelled out in fewer bytes than we write it
    // (line ends as they stand, say) could otherwise grow past what a settings file may be.
    if (! settingsFileBytes (result.values).has_value())
        return withState (DiskSettings::State::damaged, {}, "larger than a settings file can be, as written");
    return result;
}

std::optional<juce::MemoryBlock> settingsFileBytes (const juce::StringPairArray& values)
{
    auto root = XmlNode::element (rootTag);
    root.children.reserve ((size_t) values.size());
    for (int i = 0; i < values.size(); ++i)
        root.addChild (XmlNode::element (valueTag).addAttribute ("name", values.getAllKeys()[i])
                                                   .addAttribute ("val", values.getAllValues()[i]));
    return text::writeXml (root, text::XmlLayout::lines, (size_t) maxSettingsFileBytes);
}

WriteResult writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    const auto bytes = settingsFileBytes (values);
    if (! bytes.has_value())
        return WriteResult::tooLarge;

    // Not flushed to the disk, as JUCE never did for settings: the flush would hold the lock (and the caller)
    // for as long as a busy disk takes, and the rename alone already replaces the whole file at once.
    return file.getParentDirectory().createDirectory().wasOk() && text::writeFileAtomically (file, *bytes, true, false)
               ? WriteResult::written
               : WriteResult::failed;
}

juce::File setAside (const juce::File& file)
{
    for (int n = 1; n < 1000; ++n)
    {
        const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + ".damaged"
                                                + (n == 1 ? juce::String() : "-" + juce::String (n))
                                                + file.getFileExtension());
        if (text::renameWithoutReplacing (file, aside))
            return aside;
        if (! aside.exists())
            return {};
    }
    return {};
}
}
