#pragma once

#include "vesk/text/XmlSafety.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

// A broken promise of the code under test: stops the run so that libFuzzer (or the corpus replay) reports the input.
#define QUAREL_FUZZ_CHECK(condition)                                                               \
    do                                                                                              \
    {                                                                                               \
        if (! (condition))                                                                          \
        {                                                                                           \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

namespace quarel::fuzz
{
/** JUCE up for the whole run; the fuzzing thread is the message thread. Never shut down: JUCE's singletons
    and the targets' rigs would be torn down in no safe order at exit. */
inline void keepJuceUp()
{
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
}

/** Lets the messages that parameter changes post run now and then, so that the queue never grows. */
inline void drainMessagesNowAndThen()
{
    static int calls = 0;
    if (++calls % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

inline juce::String utf8Text (const std::uint8_t* data, std::size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

inline bool isValidUtf8 (const std::uint8_t* data, std::size_t size)
{
    return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size);
}

/** Text that the guard for outside XML lets through, JUCE's reader reads whole: without an error (a
    reference it would look up in a document type is one) and no deeper than the guard counted, so
    without deep recursion. */
inline void checkJucesReaderAgreesWithTheXmlGuard (const std::uint8_t* data, std::size_t size)
{
    auto* text = reinterpret_cast<const char*> (data);
    if (size > (std::size_t) std::numeric_limits<int>::max() || ! vesk::text::isSafeForJuceXml (text, size))
        return;
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    const auto root = document.getDocumentElement();
    QUAREL_FUZZ_CHECK (root != nullptr);
    QUAREL_FUZZ_CHECK (document.getLastParseError().isEmpty());

    // Only an element the text opened with ">" holds children; the guard counts those.
    std::vector<std::pair<const juce::XmlElement*, int>> toVisit { { root.get(), 1 } };
    while (! toVisit.empty())
    {
        const auto [element, depth] = toVisit.back();
        toVisit.pop_back();
        if (element->getFirstChildElement() != nullptr)
            QUAREL_FUZZ_CHECK (depth <= vesk::text::maxXmlDepth);
        for (const auto* child : element->getChildIterator())
            toVisit.emplace_back (child, depth + 1);
    }
}
}
