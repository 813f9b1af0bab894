#pragma once

#include <juce_core/juce_core.h>

#include "TestPaths.h"

// A real HTTP server on 127.0.0.1 (tests/support/update_server.py) that serves the documents of a folder of its own
// and logs every request; with a certificate of its own, the same over https.
namespace updatetest
{
/** Makes a self-signed certificate for 127.0.0.1 and its key with openssl; false when that failed. */
inline bool makeSelfSignedCertificate (const juce::File& certificate, const juce::File& key)
{
    juce::ChildProcess openssl;
    if (! openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                             "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                             "-keyout", key.getFullPathName(), "-out", certificate.getFullPathName() }))
        return false;
    openssl.readAllProcessOutput();  // waits for it to finish
    return openssl.getExitCode() == 0 && certificate.existsAsFile() && key.existsAsFile();
}

/** A running test server with its own folder of documents; with tls, an https server whose certificate, made for
    127.0.0.1, is signed by itself, so that no client that verifies certificates accepts it. */
class TestServer
{
public:
    explicit TestServer (bool tls = false) : scheme (tls ? "https" : "http")
    {
        folder.createDirectory();
        const auto script = juce::File (testpaths::supportDir()).getChildFile ("update_server.py");
        juce::StringArray command { "python3", script.getFullPathName(), folder.getFullPathName(), logFile().getFullPathName() };

        if (tls)
        {
            const auto certificate = folder.getSiblingFile (folder.getFileName() + ".crt");
            const auto key = folder.getSiblingFile (folder.getFileName() + ".key");
            if (! makeSelfSignedCertificate (certificate, key))
                return;
            command.addArray ({ certificate.getFullPathName(), key.getFullPathName() });
        }

        if (process.start (command, juce::ChildProcess::wantStdOut))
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
        for (const auto* suffix : { ".log", ".crt", ".key" })
            folder.getSiblingFile (folder.getFileName() + suffix).deleteFile();
    }

    bool isRunning() const { return port > 0; }

    juce::String url (const juce::String& path) const { return scheme + "://127.0.0.1:" + juce::String (port) + path; }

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
    const juce::String scheme;
    juce::ChildProcess process;
    int port = 0;
};

/** A port on 127.0.0.1 that nothing listens on. */
inline int closedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    return socket.getBoundPort();
}
}
