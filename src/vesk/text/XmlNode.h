#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vesk::text
{
/** One attribute of an element, as the document gives it: references already expanded. */
struct XmlAttribute
{
    juce::String name;
    juce::String value;

    bool operator== (const XmlAttribute& other) const { return name == other.name && value == other.value; }
};

/** An element or a run of text in a document we read or write. Attributes and children stay in a plain
    list in document order (a repeated attribute stays repeated), so that walking them costs one step each,
    whatever their number. */
struct XmlNode
{
    juce::String tag;    // empty for a text node
    juce::String text;   // a text node's text
    std::vector<XmlAttribute> attributes;
    std::vector<XmlNode> children;

    static XmlNode element (const juce::String& tagName);
    static XmlNode textNode (const juce::String& content);

    bool isText() const noexcept { return tag.isEmpty(); }

    /** The first attribute of that name, or nullptr. */
    const juce::String* findAttribute (juce::StringRef name) const noexcept;
    bool hasAttribute (juce::StringRef name) const noexcept { return findAttribute (name) != nullptr; }
    juce::String getAttribute (juce::StringRef name, const juce::String& otherwise = {}) const;

    /** Appends an attribute; the caller keeps the names unique. */
    XmlNode& addAttribute (const juce::String& name, const juce::String& value);
    XmlNode& addChild (XmlNode child);

    /** The same element as JUCE's own (for the few places that hand it on to JUCE). */
    std::unique_ptr<juce::XmlElement> toJuceElement() const;

    bool operator== (const XmlNode& other) const;
    bool operator!= (const XmlNode& other) const { return ! operator== (other); }
};
}
