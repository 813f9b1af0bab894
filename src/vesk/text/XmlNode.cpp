/*
 * Builds and queries a plain tree of elements and text runs, and converts it recursively to JUCE's
 * XmlElement when one is needed. A node whose tag is empty counts as text, so element with an
 * empty name makes a text node.
 */
#include "XmlNode.h"

namespace vesk::text
{
XmlNode XmlNode::element (const juce::String& tagName)
{
    XmlNode node;
    node.tag = tagName;
    return node;
}

XmlNode XmlNode::textNode (const juce::String& content)
{
    XmlNode node;
    node.text = content;
    return node;
}

// A linear scan in document order, so a repeated name gives its first value; the pointer is valid
// only until attributes next grows.
const juce::String* XmlNode::findAttribute (juce::StringRef name) const noexcept
{
    for (const auto& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

juce::String XmlNode::getAttribute (juce::StringRef name, const juce::String& otherwise) const
{
    const auto* value = findAttribute (name);
    return value != nullptr ? *value : otherwise;
}

// The name is not checked, so adding it twice keeps both entries, and toJuceElement then keeps
// only the first.
XmlNode& XmlNode::addAttribute (const juce::String& name, const juce::String& value)
{
    attributes.push_back ({ name, value });
    return *this;
}

XmlNode& XmlNode::addChild (XmlNode child)
{
    children.push_back (std::move (child));
    return *this;
}

std::unique_ptr<juce::XmlElement> XmlNode::toJuceElement() const
{
    if (isText())
        return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text));

    auto element = std::make_unique<juce::XmlElement> (tag);
    for (const auto& attribute : attributes)
        if (! element->hasAttribute (attribute.name))   // the first of a repeated name, as JUCE's lookups find it
            element->setAttribute (attribute.name, attribute.value);

    // Prepended from the last, as appending walks the whole list each time.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        element->prependChildElement (child->toJuceElement().release());
    return element;
}

// Attributes and children are compared in order, so the same attributes in another order make two
// nodes unequal.
bool XmlNode::operator== (const XmlNode& other) const
{
    return tag == other.tag && text == other.text && attributes == other.attributes && children == other.children;
}
}
