#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include "DocumentSigner.h"
#include "TestPaths.h"

#include <functional>
#include <utility>
#include <vector>

// Shared pieces of the online tests: the test key pair, signed documents, and a real HTTP server on 127.0.0.1
// (tests/support/update_server.py) that serves them and logs every request.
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

/** A running test server with its own folder of documents. */
class TestServer
{
public:
    TestServer()
    {
        folder.createDirectory();
        const auto script = juce::File (testpaths::supportDir()).getChildFile ("update_server.py");

        if (process.start (juce::StringArray { "python3", script.getFullPathName(), folder.getFullPathName(),
                                               logFile().getFullPathName() }, juce::ChildProcess::wantStdOut))
        {
            juce::String line;
            char c = 0;

            while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
                line += c;

            port = line.trim().getIntValue();
        }
    }

    ~TestServer()
    {
        process.kill();
        folder.deleteRecursively();
        logFile().deleteFile();
    }

    bool isRunning() const { return port > 0; }

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

    /** Serves the text at /name. */
    void serve (const juce::String& name, const juce::String& text) const
    {
        folder.getChildFile (name + ".json").replaceWithText (text, false, false, nullptr);
    }

    void serveBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        folder.getChildFile (name + ".json").replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** The requests so far, oldest first: objects with "method", "path", "headers" and "body". */
    juce::Array<juce::var> requests() const
    {
        juce::Array<juce::var> list;

        for (const auto& line : juce::StringArray::fromLines (logFile().loadFileAsString()))
            if (line.isNotEmpty())
                list.add (juce::JSON::parse (line));

        return list;
    }

    /** The values of one header of a logged request, in the order sent. */
    static juce::StringArray header (const juce::var& request, const juce::String& name)
    {
        juce::StringArray values;

        if (auto* headers = request["headers"].getArray())
            for (const auto& h : *headers)
                if (h[0].toString().equalsIgnoreCase (name))
                    values.add (h[1].toString());

        return values;
    }

    void clearLog() const { logFile().deleteFile(); }

private:
    juce::File logFile() const { return folder.getSiblingFile (folder.getFileName() + ".log"); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("quarel-update-server-" + juce::Uuid().toString()) };
    juce::ChildProcess process;
    int port = 0;
};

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

/** A port on 127.0.0.1 that nothing listens on. */
inline int closedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    return socket.getBoundPort();
}
}
