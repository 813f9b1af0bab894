/*
 * Turns an XmlNode tree into the bytes of a UTF-8 XML document, and refuses any tree that readXml
 * would not take back. writeXml writes the header and hands the root to Writer::element. That
 * writes the start tag, lets attributeList add the attributes and then childList the children, and
 * childList calls element again for each child element. One Writer carries the output and running
 * counts of nodes and attributes through the whole tree, so the bounds from XmlReader.h hold for
 * the document as a whole. Any refusal returns false up the chain, and writeXml then gives
 * nothing.
 */
#include "XmlWriter.h"

#include "XmlReader.h"

#include <string>

namespace vesk::text
{
namespace
{
    // By this point c is at most U+10FFFF and not a surrogate, because appendEscaped replaces the
    // rest, so four bytes always hold it and n is the count actually written.
    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        char bytes[4];
        const auto n = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (bytes).write (c);
        out.append (bytes, n);
    }

    // Writes a decimal character reference: a CR (13) becomes "&#13;" and a tab "&#9;".
    void appendReference (std::string& out, juce::juce_wchar c)
    {
        out += "&#";
        out += std::to_string ((int) c);
        out += ';';
    }

    // In an attribute every line end and tab stays a reference: a reader following the XML rules would
    // turn them into spaces. In text only CR needs one: the reader takes a CR as a line end.
    void appendEscaped (std::string& out, const juce::String& text, bool inAttribute)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();
            if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
                c = 0xfffd;

            switch (c)
            {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                // Values are always written inside double quotes, so a '"' needs a reference only
                // there, and an apostrophe never does.
                case '"': out += inAttribute ? "&quot;" : "\""; break;
                default:
                    // For example, "a\r\nb" as text gives "a&#13;\nb", while in an attribute both
                    // characters become references.
                    if (c < 0x20 && (inAttribute || (c != '\n' && c != '\t')))
                        appendReference (out, c);
                    else
                        appendUtf8 (out, c);
                    break;
            }
        }
    }

    // nodes counts elements and text children together, and attributes counts attributes over
    // every element; both run across the whole document against maxXmlNodes and maxXmlAttributes.
    struct Writer
    {
        XmlLayout layout;
        size_t maxBytes;
        std::string out;
        int nodes = 0;
        int attributes = 0;

        bool lines() const { return layout == XmlLayout::lines; }
        void newLine() { out += "\r\n"; }
        void spaces (size_t n) { out.append (n, ' '); }

        // Checked after each attribute and each finished element, so out may pass maxBytes by one
        // piece before the writer stops; the tree is then refused rather than cut short.
        bool fits() const { return out.size() <= maxBytes; }

        bool element (const XmlNode& node, int indentation, int depth);
        bool attributeList (const XmlNode& node, int indentation);
        bool childList (const XmlNode& node, int indentation, int depth);
    };

    // Runs right after "<tag" has been written and before ">" or "/>", so the attributes land
    // inside the start tag.
    bool Writer::attributeList (const XmlNode& node, int indentation)
    {
        if (node.attributes.size() > (size_t) maxXmlAttributesPerElement)
            return false;
        attributes += (int) node.attributes.size();
        if (attributes > maxXmlAttributes)
            return false;

        // Wrapped as JUCE wraps them: a new line once the attributes so far pass 60 bytes.
        const auto wrapIndent = (size_t) (indentation + (int) node.tag.getNumBytesAsUTF8() + 1);
        // wrapIndent is the column just past the tag name, and each attribute begins with a space,
        // so wrapped names line up under the first one. At indentation 2 with tag "preset", the
        // first name starts at column 10, and a wrapped line gets 9 spaces plus that space.
        // lineLength counts only the attribute bytes on the current line.
        size_t lineLength = 0;
        for (const auto& attribute : node.attributes)
        {
            if (! isXmlName (attribute.name))
                return false;
            // The test comes before each attribute, so with 25-byte attributes three share a line
            // (75 bytes) and the fourth starts the next one. oneLine never wraps.
            if (lines() && lineLength > 60)
            {
                newLine();
                spaces (wrapIndent);
                lineLength = 0;
            }
            const auto start = out.size();
            out += ' ';
            out += attribute.name.toStdString();
            out += "=\"";
            appendEscaped (out, attribute.value, true);
            out += '"';
            lineLength += out.size() - start;
            if (! fits())
                return false;
        }
        return true;
    }

    bool Writer::childList (const XmlNode& node, int indentation, int depth)
    {
        // The children exist, so this closes the start tag that element and attributeList left
        // open.
        out += '>';
        // No line break or indentation is added before an element that follows text, or before the
        // end tag after text, so the writer adds no white space beside any text run.
        bool afterText = false;
        for (const auto& child : node.children)
        {
            if (child.isText())
            {
                // Text children count toward maxXmlNodes just as elements do.
                if (++nodes > maxXmlNodes)
                    return false;
                appendEscaped (out, child.text, false);
                afterText = true;
                continue;
            }
            if (lines() && ! afterText)
                newLine();
            if (! element (child, afterText || ! lines() ? 0 : indentation + 2, depth + 1))
                return false;
            afterText = false;
        }
        if (lines() && ! afterText)
        {
            newLine();
            spaces ((size_t) indentation);
        }
        // The tag was already checked by isXmlName in element, so it is written as it stands.
        out += "</" + node.tag.toStdString() + ">";
        return fits();
    }

    bool Writer::element (const XmlNode& node, int indentation, int depth)
    {
        // The checks come before anything is written; a text node handed in as the root is
        // refused.
        if (node.isText() || ! isXmlName (node.tag) || ++nodes > maxXmlNodes)
            return false;
        if (lines())
            spaces ((size_t) indentation);

        out += '<';
        out += node.tag.toStdString();
        if (! attributeList (node, indentation))
            return false;

        if (node.children.empty())
        {
            out += "/>";
            return fits();
        }
        // The reader counts only elements that hold children.
        if (depth > maxXmlDepth)
            return false;
        return childList (node, indentation, depth);
    }
}

std::optional<juce::MemoryBlock> writeXml (const XmlNode& root, XmlLayout layout, size_t maxBytes)
{
    // Both counts start at zero for each document.
    Writer writer { layout, maxBytes, {} };
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The lines layout puts an empty line after the header (two CRLFs), while oneLine puts a
    // single space.
    if (writer.lines())
    {
        writer.newLine();
        writer.newLine();
    }
    else
    {
        writer.out += ' ';
    }

    // The root is depth 1, so at most 64 levels of elements that hold children can nest.
    if (! writer.element (root, 0, 1))
        return std::nullopt;
    if (writer.lines())
        writer.newLine();
    // This final check also covers the trailing line end added just above.
    if (! writer.fits())
        return std::nullopt;
    return juce::MemoryBlock (writer.out.data(), writer.out.size());
}
}
