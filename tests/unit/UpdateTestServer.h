#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include "DocumentSigner.h"
#include "TestHttpServer.h"
#include "TestPaths.h"

#include <functional>
#include <utility>
#include <vector>

// Shared pieces of the online tests: the test key pair and signed documents, served by the real HTTP server of
// TestHttpServer.h.
namespace updatetest
{
inline juce::File keyFile (const char* name)
{
    return juce::File (testpaths::dataDir()).getChildFile ("update").getChildFile (name);
}

inline juce::RSAKey testPublicKey() { return juce::RSAKey (keyFile ("test-public.juce").loadFileAsString().trim()); }

inline const juce::RSAKey& testPrivateKey()
{
    static const juce::RSAKey key (keyFile ("test-private.juce").loadFileAsString().trim());
    return key;
}

using Members = std::vector<std::pair<juce::String, juce::var>>;

inline juce::var object (const Members& members)
{
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : members)
        o->setProperty (name, value);

    return juce::var (o);
}

inline juce::var array (std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;

    for (const auto& v : items)
        a.add (v);

    return juce::var (a);
}

/** An update document as the maker's server writes it. */
inline juce::var updateDocument (const juce::String& latest, bool critical = false, const juce::String& product = "QUAREL")
{
    return object ({ { "product", product },
                     { "latest", latest },
                     { "released", "2025-03-01" },
                     { "critical", critical },
                     { "download", object ({ { "win", "https://veskdsp.example/download/quarel-win.zip" },
                                             { "linux", "https://veskdsp.example/download/quarel-linux.tar.gz" } }) },
                     { "notes", array ({ juce::String::fromUTF8 ("Smoother drive \xc2\xb7 less aliasing"), "Faster preset browser" }) } });
}

inline juce::String sign (const juce::var& document)
{
    return vesk::online::signedDocumentText (document, testPrivateKey());
}

/** Runs the message loop until the condition holds; false when timeoutMs passed first. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Runs the message loop for a while, to show that nothing more arrives. */
inline void pumpFor (int ms) { pumpUntil ([] { return false; }, ms); }
}
