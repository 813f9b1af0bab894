#include "PresetFile.h"

#include "ValueRule.h"
#include "PresetNames.h"
#include "vesk/text/FileSafety.h"
#include "vesk/text/XmlReader.h"
#include "vesk/text/XmlWriter.h"

#include <charconv>

namespace ostival::presets
{
namespace
{
    // A preset file is a few kilobytes; anything far larger is not one.
    constexpr size_t maxPresetFileBytes = 1 << 20;

    using vesk::text::XmlNode;

    void addValueAttributes (XmlNode& root, const juce::NamedValueSet& values)
    {
        for (const auto& entry : values)
        {
            const auto name = entry.name.toString();
            if (isExcludedParameter (name) || isMetaAttribute (name) || ! vesk::text::isXmlName (name))
                continue;

            // A value that can't be read back as a number is no value at all.
            const auto value = static_cast<double> (entry.value);
            if (std::isfinite (value))
                root.addAttribute (name, juce::var (value).toString());
        }
    }

    // Every character is written in at most six bytes ("&quot;"), each value in a few dozen more than it took
    // and the name of a file that names no preset in at most 1530: a file this small, with room for the four
    // names beside its values, always saves back within the limit. Only a larger one is written out to see.
    bool savesBack (const juce::MemoryBlock& bytes, const XmlNode& root, const PresetRecord& record)
    {
        constexpr size_t alwaysSavesBelow = (maxPresetFileBytes - 64 * 1024) / 6;
        if (bytes.getSize() <= alwaysSavesBelow && root.attributes.size() + 4 <= (size_t) vesk::text::maxXmlAttributesPerElement)
            return true;
        return presetFileBytes (record).has_value();
    }

    bool isNumberText (const juce::String& text)
    {
        return text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
    }

    // JUCE's reader counts the zeros after the point as digits and drops everything past the 18th, so
    // 0.00006990127681947399, as JUCE itself writes it, came back as another number. A correctly rounded
    // reading gives back the number that was written; texts it does not take are left to JUCE's reader.
    double readNumber (const juce::String& text)
    {
        const auto utf8 = (text.startsWithChar ('+') ? text.substring (1) : text).toStdString();
        double value = 0.0;
        const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
        return error == std::errc() && end != utf8.data() ? value : text.getDoubleValue();
    }
}

bool isMetaAttribute (const juce::String& attributeName)
{
    return attributeName == "presetName" || attributeName == "presetCategory"
        || attributeName == "presetTags" || attributeName == "presetDescription";
}

std::optional<juce::MemoryBlock> presetFileBytes (const PresetRecord& record)
{
    auto root = XmlNode::element (presetRootTag);
    addValueAttributes (root, record.values);

    const auto category = record.meta.category.trim();
    root.addAttribute ("presetName", record.name.trim());
    root.addAttribute ("presetCategory", category.isEmpty() ? juce::String ("User") : category);
    root.addAttribute ("presetTags", record.meta.tags.joinIntoString (", "));
    root.addAttribute ("presetDescription", record.meta.description.trim());
    return vesk::text::writeXml (root, vesk::text::XmlLayout::lines, maxPresetFileBytes);
}

bool writePresetFile (const juce::File& file, const PresetRecord& record)
{
    const auto bytes = presetFileBytes (record);
    return bytes.has_value() && vesk::text::writeFileAtomically (file, *bytes);
}

std::optional<PresetRecord> readPresetFile (const juce::File& file)
{
    const auto bytes = vesk::text::readRegularFile (file, maxPresetFileBytes);
    if (! bytes.has_value())
        return std::nullopt;

    return readPresetBytes (*bytes, file.getFileNameWithoutExtension());
}

std::optional<PresetRecord> readPresetBytes (const juce::MemoryBlock& bytes, const juce::String& fileName)
{
    if (bytes.getSize() > maxPresetFileBytes)
        return std::nullopt;

    const auto reading = vesk::text::readXml (bytes.getData(), bytes.getSize());
    if (! reading.root.has_value() || ! reading.root->tag.equalsIgnoreCase (presetRootTag))
        return std::nullopt;
    const auto& root = *reading.root;

    PresetRecord record;
    record.name = root.hasAttribute ("presetName") ? root.getAttribute ("presetName") : fileName;
    const auto category = root.getAttribute ("presetCategory").trim();
    record.meta.category = category.isEmpty() ? juce::String ("User") : category;
    record.meta.tags = splitTags (root.getAttribute ("presetTags"));
    record.meta.description = root.getAttribute ("presetDescription").trim();

    for (const auto& attribute : root.attributes)
    {
        const auto value = attribute.value.trim();
        if (! isMetaAttribute (attribute.name) && isNumberText (value))
            record.values.set (juce::Identifier (attribute.name), readNumber (value));
    }

    // What is taken must save again as a file that reads: a description spelled out in fewer bytes than we
    // write it (line ends as they stand, say) could otherwise grow past what a preset file may be.
    if (! savesBack (bytes, root, record))
        return std::nullopt;
    return record;
}
}
