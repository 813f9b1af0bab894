#pragma once

#include <juce_core/juce_core.h>

namespace vesk::online
{
    /** The parts of an http or https address that the address rule looks at. Strict: anything it cannot read
        plainly (user info, spaces, control or non-ASCII characters, backslashes, a bad port) is not valid. */
    struct WebAddress
    {
        bool valid = false;
        juce::String scheme;  // "http" or "https", lower case
        juce::String host;    // lower case; an IPv6 host keeps its brackets
        int port = -1;        // -1 when the address names none
        juce::String path;    // from the first "/" or "?" on, without a fragment; may be empty

        static WebAddress parse (const juce::String& text);

        bool isHttps() const noexcept { return valid && scheme == "https"; }
        bool isLoopback() const noexcept { return valid && (host == "127.0.0.1" || host == "[::1]"); }

        /** scheme://host[:port] */
        juce::String origin() const;

        /** The address a redirect's Location names, resolved against this one; empty when it cannot be. */
        juce::String resolve (const juce::String& location) const;
    };

    /** The address rule: https, or plain http to 127.0.0.1 or [::1] when loopbackHttpAllowed. */
    bool addressRuleAllows (const juce::String& address, bool loopbackHttpAllowed);

    /** The address rule, and while the transport is restricted to loopback only those two hosts. */
    bool isAllowedAddress (const juce::String& address, bool loopbackHttpAllowed);

    /** Restricts every request of this process to 127.0.0.1 and [::1]. The test programs call it first. */
    void restrictToLoopback();
}
