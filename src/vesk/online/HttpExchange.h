#pragma once

#include "HttpRequest.h"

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
            size_t maxBodyBytes = 0;  // a longer body fails the exchange
        };

        HttpExchange();
        ~HttpExchange();

        /** Sends the request and waits for the answer: true with its head, and with a 200 its whole body; false with
            why not in failure (whose elapsedMs is the caller's to fill). */
        bool run (const Request& request, RequestFailure& failure);

        /** Ends a running exchange at once, or the next one before it starts. Any thread. */
        void cancel();

        /** Whether the answer's status line arrived. */
        bool answerBegun() const noexcept { return status > 0; }
        int getStatus() const noexcept { return status; }
        /** The first value of a header of the answer, in any letter case; empty when there is none. */
        juce::String header (const juce::String& name) const;
        const juce::MemoryBlock& getBody() const noexcept { return body; }

    private:
        static size_t receiveHead (char* data, size_t size, size_t count, void* self);
        static size_t receiveBody (char* data, size_t size, size_t count, void* self);
        bool takeHeadLine (const juce::String& line);
        int perform (const Request& request);  // libcurl's result code
        RequestFailure failureFor (int curlCode) const;
        juce::String failureText() const;  // libcurl's own words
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
