#pragma once

#include "vesk/text/XmlNode.h"

#include <juce_core/juce_core.h>

// Our reader must give what JUCE's gave for every document it takes: settings, presets and host states of
// earlier versions were read with JUCE's, and read the same now.
namespace juce_xml_agreement
{
/** Where the two trees first differ, or an empty string when they are the same: tags, attributes in
    order, text runs and children. */
inline juce::String firstDifference (const vesk::text::XmlNode& ours, const juce::XmlElement& juces)
{
    if (ours.isText() != juces.isTextElement())
        return "a text run against an element";
    if (ours.isText())
        return ours.text == juces.getText() ? juce::String() : "text \"" + ours.text + "\" against \"" + juces.getText() + "\"";
    if (ours.tag != juces.getTagName())
        return "tag " + ours.tag + " against " + juces.getTagName();

    // Index by index is quadratic in JUCE's lists: fine for the small documents this compares.
    if ((int) ours.attributes.size() != juces.getNumAttributes())
        return "attributes of " + ours.tag + ": " + juce::String ((int) ours.attributes.size()) + " against " + juce::String (juces.getNumAttributes());
    for (int i = 0; i < juces.getNumAttributes(); ++i)
        if (ours.attributes[(size_t) i].name != juces.getAttributeName (i) || ours.attributes[(size_t) i].value != juces.getAttributeValue (i))
            return "attribute " + juces.getAttributeName (i) + " of " + ours.tag;

    if ((int) ours.children.size() != juces.getNumChildElements())
        return "children of " + ours.tag + ": " + juce::String ((int) ours.children.size()) + " against " + juce::String (juces.getNumChildElements());
    size_t i = 0;
    for (const auto* child : juces.getChildIterator())
        if (const auto difference = firstDifference (ours.children[i++], *child); difference.isNotEmpty())
            return difference;
    return {};
}

/** JUCE's reading of the same text (a byte order mark skipped as JUCE's file reader does), or nullptr. */
inline std::unique_ptr<juce::XmlElement> juceReading (const char* text, size_t size, juce::String& error)
{
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }
    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    auto root = document.getDocumentElement();
    error = document.getLastParseError();
    return root;
}
}
