#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>

namespace updatetest
{
/** An HTTP server on 127.0.0.1 that writes the test's own bytes as the answer, exactly as given: the order, letter
    case and spacing of every header are the test's. One answer per request path; "{PORT}" in an answer becomes the
    server's port. Other paths get a 404. Each connection carries one request and is closed after its answer. */
class RawHttpServer : private juce::Thread
{
public:
    RawHttpServer() : juce::Thread ("raw http server")
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~RawHttpServer() override
    {
        stopThread (4000);
        listener.close();
    }

    bool isRunning() const { return isThreadRunning(); }
    int port() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port()) + path; }

    void answer (const juce::String& path, const std::string& bytes)
    {
        const std::lock_guard<std::mutex> hold (lock);
        answers[path] = juce::String (bytes).replace ("{PORT}", juce::String (port())).toStdString();
    }

    /** The paths asked for so far, in order. */
    juce::StringArray requests() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return asked;
    }

    void clearRequests()
    {
        const std::lock_guard<std::mutex> hold (lock);
        asked.clear();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;
            if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
                serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        std::string head;
        char c = 0;
        while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 16384
               && client.waitUntilReady (true, 5000) == 1 && client.read (&c, 1, false) == 1)
            head += c;

        // "GET /path HTTP/1.1": the path is the second word of the first line.
        const auto path = juce::String (head).upToFirstOccurrenceOf ("\r\n", false, false)
                              .fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        std::string bytes = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        {
            const std::lock_guard<std::mutex> hold (lock);
            asked.add (path);
            if (const auto found = answers.find (path); found != answers.end())
                bytes = found->second;
        }
        client.write (bytes.data(), (int) bytes.size());
        client.close();
    }

    juce::StreamingSocket listener;
    mutable std::mutex lock;
    std::map<juce::String, std::string> answers;
    juce::StringArray asked;
};
}
