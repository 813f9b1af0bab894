/*
 * Runs JUCE's Linux event loop from host callbacks. Construction mirrors JUCE's file descriptors
 * into the host and starts a periodic host timer. onFd passes readiness to JUCE, and onTimer
 * dispatches queued messages and then any pending descriptor sync. A descriptor change on another
 * thread sets syncPending and asks for a main-thread callback, where serviceMainThread brings the
 * set up to date. The destructor unregisters the timer and every descriptor still registered.
 */
#include "MessagePump.h"

#include <algorithm>

namespace quarel::clap
{
MessagePump::MessagePump (const clap_host_t* h, const clap_host_posix_fd_support_t* fds,
                          const clap_host_timer_support_t* timers, std::function<void()> mainThreadRequest)
    : host (h), fdSupport (fds), timerSupport (timers), requestMainThread (std::move (mainThreadRequest))
{
    // A table missing either function is treated as absent, so later calls never go through a null
    // pointer.
    if (fdSupport != nullptr && (fdSupport->register_fd == nullptr || fdSupport->unregister_fd == nullptr))
        fdSupport = nullptr;
    if (timerSupport != nullptr && (timerSupport->register_timer == nullptr || timerSupport->unregister_timer == nullptr))
        timerSupport = nullptr;

    if (fdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        syncDescriptors();
    }

    // A failed registration leaves timerId invalid, so the destructor does not unregister it.
    if (timerSupport != nullptr && ! timerSupport->register_timer (host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;
}

MessagePump::~MessagePump()
{
    if (timerSupport != nullptr && timerId != CLAP_INVALID_ID)
        timerSupport->unregister_timer (host, timerId);

    if (fdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        for (int fd : registeredFds)
            fdSupport->unregister_fd (host, fd);
    }
}

void MessagePump::syncDescriptors()
{
    // Cleared first, so a change that arrives during the sync sets it again.
    syncPending = false;
    if (fdSupport == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (wanted.begin(), wanted.end());

    for (int fd : registeredFds)
        if (! std::binary_search (wanted.begin(), wanted.end(), fd))
            fdSupport->unregister_fd (host, fd);

    std::vector<int> kept;
    for (int fd : wanted)
    {
        const bool known = std::find (registeredFds.begin(), registeredFds.end(), fd) != registeredFds.end();
        // For example, with {3, 5} registered and {5, 7} wanted, 3 is unregistered, 5 is kept
        // without a call and 7 is registered. A failed registration is left out of kept and is
        // tried again on the next sync.
        if (known || fdSupport->register_fd (host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            kept.push_back (fd);
    }
    registeredFds.swap (kept);
}

void MessagePump::fdCallbacksChanged()
{
    // JUCE may change its descriptors from any thread; the host takes them on its main thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        syncDescriptors();
    else if (! syncPending.exchange (true) && requestMainThread)
        requestMainThread();
}

void MessagePump::serviceMainThread()
{
    if (syncPending)
        syncDescriptors();
}

void MessagePump::onFd (int fd)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void MessagePump::onTimer (clap_id id)
{
    if (id != timerId)
        return;
    // At most 64 messages per tick keep a flood from stalling the host's main thread; the loop
    // ends early once nothing is pending.
    for (int i = 0; i < maxDispatchesPerTick && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    serviceMainThread();
}
}
