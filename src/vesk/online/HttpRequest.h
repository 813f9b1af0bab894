#pragma once

#include <juce_core/juce_core.h>

namespace vesk::online
{
    /** "QUAREL/<version> (<operating system>)" */
    juce::String userAgent();

    /** Largest response body accepted; a longer one fails the request. */
    constexpr int maxResponseBytes = 64 * 1024;

    /** A blocking GET, or a POST of a JSON body when body is not empty. Gives the response body, or an empty
        text on any failure: an address outside the address rule (checked before connecting, and for every
        redirect, at most 5 followed), a status other than 200, a body over 64 KiB or not UTF-8, an https server
        whose certificate does not verify, no answer within the time-out (for connecting, and for a transfer that
        stalls under 100 bytes a second), or the whole request past twice the time-out. On a job's thread a stop of
        the job cancels it. */
    juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs);

    /** Why a request gave no answer, for the log. */
    struct RequestFailure
    {
        enum class Kind
        {
            none,
            refusedAddress,          // the address rule refused the first address: nothing was sent
            refusedRedirect,         // a redirect named an address the rule refuses
            noConnection,            // refused, unreachable, or closed without an HTTP answer, before the time-out
            untrustedCertificate,    // https: the server's certificate did not verify (self-signed, expired, another name)
            noTrustedCertificates,   // https: this computer's trusted certificates could not be read
            secureHandshakeFailed,   // https: the server did not complete a secure handshake (plain http on the port)
            noAnswerInTime,          // no answer within the time-out
            answerNotCompleteInTime, // the answer began, but did not end in time
            cutShort,                // the connection closed before the answer was complete
            httpStatus,              // a status other than 200 or a redirect
            tooManyRedirects,        // a sixth redirect
            redirectWithoutAddress,  // a redirect whose Location is missing or unusable
            tooLarge,                // a body over maxResponseBytes
            notUtf8,                 // a body that is not strict UTF-8
            stopped,                 // the job was stopped
            failed                   // anything else the transport reports
        };

        Kind kind = Kind::none;
        juce::String address;  // refusedAddress, refusedRedirect: the address refused
        int status = 0;        // httpStatus, redirectWithoutAddress
        int elapsedMs = 0;     // the time-outs: how long the request had run
        juce::String detail;   // the secure connection's failures and failed: the transport's own words

        bool any() const noexcept { return kind != Kind::none; }

        /** What happened, in words for the log. */
        juce::String describe() const;
    };

    /** The same, and why it failed when it did. */
    juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs, RequestFailure& failure);
}
