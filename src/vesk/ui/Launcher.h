#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk
{
/**
    The one way the kit and the editor hand something to the desktop: a web link to the browser, a file to
    its application, a folder to the file manager, a file shown in its folder. Tests replace the handler
    with a recorder, so no test starts a browser or a file manager. Message thread.
*/
class Launcher
{
public:
    enum class Kind
    {
        webLink,
        file,
        folder,
        reveal
    };

    struct Request
    {
        Kind kind;
        juce::String target; // the link, or the file's full path
    };

    /** Receives every request in place of the desktop; returns whether it was handled. */
    using Handler = std::function<bool (const Request&)>;

    /** Whether something showed the target; called once, on the message thread. */
    using Shown = std::function<void (bool shown)>;

    static bool openWebLink (const juce::String& link);
    static bool openFile (const juce::File& file);
    static bool openFolder (const juce::File& folder);
    static bool reveal (const juce::File& file);

    /** Like openFile and openWebLink, but told whether the file or page was shown, not only whether a launcher
        started (DesktopOpener): the file needs an application for mimeType. With a handler set, its answer, at once. */
    static void showFile (const juce::File& file, const juce::String& mimeType, Shown shown);
    static void showWebLink (const juce::String& link, Shown shown);

    /** Replaces the desktop with handler; an empty handler gives the desktop back. */
    static void setHandler (Handler handler);

private:
    static bool launch (const Request& request);
    static void show (const Request& request, const juce::String& mimeType, Shown shown);
};
}
