#include "PresetFile.h"

#include "ValueRule.h"
#include "PresetNames.h"
#include "vesk/text/FileSafety.h"
#include "vesk/text/XmlText.h"

#include <charconv>

namespace ostival::presets
{
namespace
{
    // A preset file is a few kilobytes; anything far larger is not one.
    constexpr size_t maxPresetFileBytes = 1 << 20;

    void addValueAttributes (juce::XmlElement& root, const juce::NamedValueSet& values)
    {
        for (const auto& entry : values)
        {
            const auto name = entry.name.toString();
            if (isExcludedParameter (name) || isMetaAttribute (name) || ! juce::XmlElement::isValidXmlName (name))
                continue;

            // A value that can't be read back as a number is no value at all.
            const auto value = static_cast<double> (entry.value);
            if (std::isfinite (value))
                root.setAttribute (entry.name, value);
        }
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

juce::MemoryBlock presetFileBytes (const PresetRecord& record)
{
    juce::XmlElement root (presetRootTag);
    addValueAttributes (root, record.values);

    const auto category = record.meta.category.trim();
    root.setAttribute ("presetName", record.name.trim());
    root.setAttribute ("presetCategory", category.isEmpty() ? juce::String ("User") : category);
    root.setAttribute ("presetTags", record.meta.tags.joinIntoString (", "));
    root.setAttribute ("presetDescription", record.meta.description.trim());

    juce::MemoryOutputStream out;
    root.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

bool writePresetFile (const juce::File& file, const PresetRecord& record)
{
    return vesk::text::writeFileAtomically (file, presetFileBytes (record));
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

    const auto root = vesk::text::readXml (bytes.getData(), bytes.getSize()).root;
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetRootTag))
        return std::nullopt;

    PresetRecord record;
    record.name = root->hasAttribute ("presetName") ? root->getStringAttribute ("presetName") : fileName;
    const auto category = root->getStringAttribute ("presetCategory").trim();
    record.meta.category = category.isEmpty() ? juce::String ("User") : category;
    record.meta.tags = splitTags (root->getStringAttribute ("presetTags"));
    record.meta.description = root->getStringAttribute ("presetDescription").trim();

    for (int i = 0; i < root->getNumAttributes(); ++i)
    {
        const auto name = root->getAttributeName (i);
        const auto value = root->getAttributeValue (i).trim();
        if (! isMetaAttribute (name) && isNumberText (value))
            record.values.set (juce::Identifier (name), readNumber (value));
    }
    return record;
}
}
