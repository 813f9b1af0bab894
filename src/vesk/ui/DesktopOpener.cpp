#include "DesktopOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vesk
{
namespace
{
    constexpr int pollMs = 20;

    // Run by /bin/sh with $1 the target and $2 the MIME type. The inner part runs in the background and prints
    // the opener's exit code, so the shell that started it ends at once and the host never waits on the opener.
    // 127: no opener; 126: the desktop has no application for the type. xdg-mime missing: the opener decides.
    constexpr const char* script = R"SH((
  (
    command -v xdg-open >/dev/null 2>&1 || exit 127
    if [ -n "$2" ] && command -v xdg-mime >/dev/null 2>&1; then
      [ -n "$(xdg-mime query default "$2" 2>/dev/null)" ] || exit 126
    fi
    exec xdg-open "$1" </dev/null >/dev/null 2>&1
  )
  echo "$?"
) &
)SH";

    std::vector<std::unique_ptr<DesktopOpener>>& openers()
    {
        static std::vector<std::unique_ptr<DesktopOpener>> list;
        return list;
    }
}

void DesktopOpener::open (const juce::String& target, const juce::String& mimeType, Shown shown, int waitMs)
{
    std::unique_ptr<DesktopOpener> opener (new DesktopOpener (std::move (shown), waitMs));
    // A process that cannot be started is told on the first tick, as every other answer is.
    if (! opener->start (target, mimeType))
        opener->received = "127\n";
    opener->startTimer (pollMs);
    openers().push_back (std::move (opener));
}

int DesktopOpener::pending() { return (int) openers().size(); }

DesktopOpener::DesktopOpener (Shown shown, int waitMs)
    : whenDone (std::move (shown)), waitLimitMs (waitMs), startMs (juce::Time::getMillisecondCounter())
{
}

DesktopOpener::~DesktopOpener()
{
    stopTimer();
    if (readEnd >= 0)
        ::close (readEnd);
    // The shell only starts the opener in the background and ends: this wait is short.
    if (launcherPid > 0)
        ::waitpid (launcherPid, nullptr, 0);
}

bool DesktopOpener::start (const juce::String& target, const juce::String& mimeType)
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;
    readEnd = ends[0];
    ::fcntl (readEnd, F_SETFL, ::fcntl (readEnd, F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], 1);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3); // nothing of the host's leaks into the viewer

    const char* argv[] = { "/bin/sh", "-c", script, "quarel-open", target.toRawUTF8(), mimeType.toRawUTF8(), nullptr };
    pid_t pid = -1;
    const int failed = ::posix_spawn (&pid, argv[0], &actions, nullptr, const_cast<char* const*> (argv), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    if (failed != 0)
        return false;
    launcherPid = pid;
    return true;
}

void DesktopOpener::timerCallback()
{
    if (launcherPid > 0 && ::waitpid (launcherPid, nullptr, WNOHANG) != 0)
        launcherPid = -1; // ended, or reaped by a host that ignores its children

    bool ended = readEnd < 0;
    char bytes[32];
    while (! ended)
    {
        const auto n = ::read (readEnd, bytes, sizeof (bytes));
        if (n > 0)
            received += juce::String::fromUTF8 (bytes, (int) n);
        else if (n == 0)
            ended = true;
        else if (errno != EINTR)
            break;
    }

    if (received.containsChar ('\n'))
        finish (received.trim() == "0");
    else if (ended)
        finish (false);
    else if ((int) (juce::Time::getMillisecondCounter() - startMs) >= waitLimitMs)
        finish (true); // still running: an opener that stays while its viewer shows the file
}

void DesktopOpener::finish (bool shown)
{
    stopTimer();
    auto done = std::move (whenDone);

    auto& list = openers();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this)
        {
            list.erase (it); // deletes this
            break;
        }

    if (done)
        done (shown);
}
}
