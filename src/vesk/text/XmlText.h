#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk::text
{
/** A document read from bytes that came from outside (a file, a host's chunk): its root element, or
    nothing and a short reason that a log line can carry. */
struct XmlReading
{
    std::unique_ptr<juce::XmlElement> root;
    juce::String problem;
};

/** Reads an XML document that must be whole and free of what JUCE's reader can't be trusted with (see
    juceXmlHazard: strict UTF-8, a byte order mark allowed, a closed root element), with no parse error.
    Never hands back the part of a damaged document that JUCE's reader would. */
XmlReading readXml (const void* data, size_t size);
}
