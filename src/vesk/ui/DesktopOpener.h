#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vesk
{
/**
    Hands one file or link to the desktop's opener (xdg-open, found on PATH) and tells, on the message thread,
    whether it was shown. Starting a process only says that the opener started, not that anything can show
    the target: here the opener's exit code counts. It is not shown when there is no opener, when the desktop
    names no application for the file's MIME type (xdg-mime), or when the opener exits with an error. An
    opener still running after waitMs (one that waits for its viewer to close) counts as shown.

    The opener runs in a process of its own, detached, so that it never becomes a zombie of the host's; its
    exit code comes back through a pipe that a timer on the message thread reads without blocking.
    Message thread.
*/
class DesktopOpener : private juce::Timer
{
public:
    using Shown = std::function<void (bool shown)>;

    static constexpr int defaultWaitMs = 10000;

    /** mimeType empty: whatever application the opener picks. shown is called once, later, never inside open. */
    static void open (const juce::String& target, const juce::String& mimeType, Shown shown, int waitMs = defaultWaitMs);

    /** How many openers are still being waited for. */
    static int pending();

    ~DesktopOpener() override;

private:
    DesktopOpener (Shown shown, int waitMs);
    bool start (const juce::String& target, const juce::String& mimeType);
    void timerCallback() override;
    void finish (bool shown);

    Shown whenDone;
    int readEnd = -1;
    int launcherPid = -1;
    juce::String received; // the opener's exit code and a line end, once it has ended
    const int waitLimitMs;
    const juce::uint32 startMs;

    JUCE_DECLARE_NON_COPYABLE (DesktopOpener)
};
}
