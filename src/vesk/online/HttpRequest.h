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
        redirect, at most 5 followed), a status other than 200, a body over 64 KiB or not UTF-8, no answer
        within the time-out, or the whole request past twice the time-out. On a job's thread a stop of the
        job cancels it. */
    juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs);

    /** Which address the address rule refused, when it refused one. */
    struct AddressRefusal
    {
        juce::String address;     // empty when none was refused
        bool redirected = false;  // a redirect named it

        bool any() const noexcept { return address.isNotEmpty(); }
    };

    /** The same, and when the address rule refused the first address or a redirect's, which one. */
    juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs, AddressRefusal& refusal);
}
