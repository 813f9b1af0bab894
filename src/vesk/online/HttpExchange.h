#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>
#include <vector>

namespace vesk::online
{
    /** One HTTP request and its answer on libcurl, no redirect followed: the status, every header of the answer as
        the server sent it, and the body of a 200. The answer's head is read whatever the order, letter case and
        number of its headers (JUCE 7's curl stream drops the first header of every answer, and with it a redirect's
        Location when the server sends that first). Blocking, on the calling thread; cancel() ends it from any
        thread. Certificates are always verified. */
    class HttpExchange
    {
    public:
        struct Request
        {
            juce::String address;     // http or https, already checked by the address rule
            juce::String body;        // a POST of this JSON text when not empty, else a GET
            juce::String userAgent;
            int timeoutMs = 5000;     // for connecting, and for an answer that stalls (under 100 bytes a second)
            int totalMs = 10000;      // the whole exchange
            size_t maxBodyBytes = 0;  // a longer body ends the exchange as tooLarge
        };

        enum class End
        {
            complete,                // the head arrived, and with a 200 the whole body
            noConnection,            // refused, unreachable, or closed before the answer began
            untrustedCertificate,    // the server's certificate did not verify
            noTrustedCertificates,   // this computer's trusted certificates could not be read
            secureHandshakeFailed,   // the server did not complete a secure handshake
            timedOut,
            closedEarly,             // the connection closed before the answer was complete
            tooLarge,
            cancelled,
            failed                   // anything else libcurl reports
        };

        HttpExchange();
        ~HttpExchange();

        End run (const Request& request);

        /** Ends a running exchange at once, or the next one before it starts. Any thread. */
        void cancel();

        /** Whether the answer's status line arrived. */
        bool answerBegun() const noexcept { return status > 0; }
        int getStatus() const noexcept { return status; }
        /** The first value of a header of the answer, in any letter case; empty when there is none. */
        juce::String header (const juce::String& name) const;
        const juce::MemoryBlock& getBody() const noexcept { return body; }
        /** libcurl's own words for a failure, for the log. */
        juce::String failureText() const;

    private:
        static size_t receiveHead (char* data, size_t size, size_t count, void* self);
        static size_t receiveBody (char* data, size_t size, size_t count, void* self);
        bool takeHeadLine (const juce::String& line);
        End endFor (int curlCode) const;
        void setOptions (const Request& request);

        void* easy = nullptr;
        void* multi = nullptr;
        void* requestHeaders = nullptr;
        std::atomic<bool> cancelled { false };

        int status = 0;
        bool headComplete = false;
        bool overLimit = false;
        size_t maxBodyBytes = 0;
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::MemoryBlock body;
        char errorText[256] {};

        JUCE_DECLARE_NON_COPYABLE (HttpExchange)
    };
}
