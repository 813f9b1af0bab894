#pragma once

#include "../unit/JuceXmlAgreement.h"
#include "vesk/text/XmlReader.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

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

/** What our reader takes from outside text, JUCE's reader (which read the files and states of earlier
    versions) reads without an error to the same tree. JUCE's reader is slow on long values full of references,
    so only texts short enough for it are compared. */
inline void checkOurXmlReaderAgreesWithJuces (const std::uint8_t* data, std::size_t size)
{
    auto* text = reinterpret_cast<const char*> (data);
    if (size > 16 * 1024)
        return;
    const auto ours = vesk::text::readXml (text, size);
    if (! ours.root.has_value())
        return;

    juce::String error;
    const auto juces = juce_xml_agreement::juceReading (text, size, error);
    QUAREL_FUZZ_CHECK (juces != nullptr);
    QUAREL_FUZZ_CHECK (error.isEmpty());
    const auto difference = juce_xml_agreement::firstDifference (*ours.root, *juces);
    if (difference.isNotEmpty())
        std::fprintf (stderr, "our reader and JUCE's part at: %s\n", difference.toRawUTF8());
    QUAREL_FUZZ_CHECK (difference.isEmpty());
}
}
