/*
 * Parses http and https addresses strictly into scheme, host, port and path, resolves redirect
 * locations against a parsed address, and applies the address rule. parse returns the
 * still-invalid record at the first thing it can't read plainly. A process-wide switch set by
 * restrictToLoopback makes isAllowedAddress refuse every host but the two loopback ones before the
 * ordinary rule is consulted.
 */
#include "WebAddress.h"

#include <atomic>

namespace vesk::online
{
namespace
{
    std::atomic<bool> loopbackOnly { false };

    bool hasOnlyPlainCharacters (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            // Rejects space, control characters, DEL, every non-ASCII character and backslash.
            if (c <= 32 || c >= 127 || c == '\\')
                return false;
        }

        return true;
    }

    int parsePort (const juce::String& digits)
    {
        // -2 marks a bad port, distinct from -1 for none given; at most five digits keeps
        // getIntValue from overflowing, and 0 or anything above 65535 is refused too.
        if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
            return -2;

        const auto port = digits.getIntValue();
        return port >= 1 && port <= 65535 ? port : -2;
    }

    juce::String directoryOf (const juce::String& path)
    {
        const auto query = path.upToFirstOccurrenceOf ("?", false, false);
        const auto slash = query.lastIndexOfChar ('/');
        // For "/a/b?x/y" the query is cut first, giving "/a/b", whose last slash is at 2, so the
        // result is "/a/".
        return slash < 0 ? juce::String ("/") : query.substring (0, slash + 1);
    }
}

WebAddress WebAddress::parse (const juce::String& text)
{
    WebAddress a;

    if (! hasOnlyPlainCharacters (text))
        return a;

    const auto separator = text.indexOf ("://");

    // Covers both a missing "://" (-1) and an empty scheme before it (0).
    if (separator <= 0)
        return a;

    a.scheme = text.substring (0, separator).toLowerCase();

    if (a.scheme != "http" && a.scheme != "https")
        return a;

    const auto rest = text.substring (separator + 3).upToFirstOccurrenceOf ("#", false, false);
    const auto authorityEnd = rest.indexOfAnyOf ("/?");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    a.path = authorityEnd < 0 ? juce::String() : rest.substring (authorityEnd);

    // Any user info in the authority makes the address invalid.
    if (authority.containsChar ('@'))
        return a;

    auto hostPart = authority;
    juce::String portText;
    bool hasPort = false;

    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');

        if (close < 0)
            return a;

        hostPart = authority.substring (0, close + 1);
        const auto after = authority.substring (close + 1);
        hasPort = after.isNotEmpty();

        // After "]" only ":port" may follow; "[::1]:" leaves an empty port text, which parsePort
        // refuses.
        if (hasPort && ! after.startsWithChar (':'))
            return a;

        portText = after.substring (1);
    }
    else if (authority.containsChar (':'))
    {
        // "host:8080" gives host "host" and port text "8080"; "a:b:c" gives port text "b:c", which
        // parsePort refuses.
        hostPart = authority.upToFirstOccurrenceOf (":", false, false);
        portText = authority.fromFirstOccurrenceOf (":", false, false);
        hasPort = true;
    }

    a.host = hostPart.toLowerCase();

    if (a.host.isEmpty() || a.host == "[]")
        return a;

    if (hasPort)
    {
        a.port = parsePort (portText);

        if (a.port < 0)
            return a;
    }

    a.valid = true;
    return a;
}

juce::String WebAddress::origin() const
{
    return scheme + "://" + host + (port > 0 ? ":" + juce::String (port) : juce::String());
}

juce::String WebAddress::resolve (const juce::String& location) const
{
    const auto target = location.trim();

    if (! valid || target.isEmpty())
        return {};

    if (target.contains ("://"))
        return target;

    if (target.startsWith ("//"))
        return scheme + ":" + target;

    if (target.startsWithChar ('/'))
        return origin() + target;

    // A query-only location keeps the current path without its query: "?q" against "/p?old" gives
    // origin + "/p?q".
    if (target.startsWithChar ('?'))
        return origin() + (path.isEmpty() ? juce::String ("/") : path.upToFirstOccurrenceOf ("?", false, false)) + target;

    // A relative location replaces the last path segment: "c" against "/a/b" gives origin +
    // "/a/c".
    return origin() + directoryOf (path) + target;
}

bool addressRuleAllows (const juce::String& address, bool loopbackHttpAllowed)
{
    const auto a = WebAddress::parse (address);
    return a.isHttps() || (loopbackHttpAllowed && a.isLoopback());
}

bool isAllowedAddress (const juce::String& address, bool loopbackHttpAllowed)
{
    // While restricted, even an https address elsewhere is refused.
    if (loopbackOnly.load() && ! WebAddress::parse (address).isLoopback())
        return false;

    return addressRuleAllows (address, loopbackHttpAllowed);
}

void restrictToLoopback()
{
    loopbackOnly = true;
}
}
