#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace juce
{
// JUCE's Linux run loop: the file descriptors it watches and how to serve one of them.
struct LinuxEventLoopInternal
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void fdCallbacksChanged() = 0;
    };

    static void registerLinuxEventLoopListener (Listener&);
    static void deregisterLinuxEventLoopListener (Listener&);
    static void invokeEventLoopCallbackForFd (int);
    static std::vector<int> getRegisteredFds();
};

bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace quarel::clap
{
/**
    Keeps JUCE's message loop running inside the host's main loop on Linux: every file descriptor
    JUCE watches (its message queue, the X display) is registered with the host, and a timer
    dispatches whatever is pending in case the host serves no descriptors. Main thread only.
*/
class MessagePump : private juce::LinuxEventLoopInternal::Listener
{
public:
    MessagePump (const clap_host_t* host, const clap_host_posix_fd_support_t* fdSupport,
                 const clap_host_timer_support_t* timerSupport, std::function<void()> requestMainThread);
    ~MessagePump() override;

    void onFd (int fd);
    void onTimer (clap_id timerId);

    /** Brings the host's set of descriptors up to date with JUCE's (main thread). */
    void syncDescriptors();

    /** Work left for the main thread by a change of descriptors elsewhere. */
    void serviceMainThread();

    static constexpr uint32_t timerPeriodMs = 20;
    static constexpr int maxDispatchesPerTick = 64;

private:
    void fdCallbacksChanged() override;

    const clap_host_t* host;
    const clap_host_posix_fd_support_t* fdSupport;
    const clap_host_timer_support_t* timerSupport;
    std::function<void()> requestMainThread;
    std::vector<int> registeredFds;
    clap_id timerId = CLAP_INVALID_ID;
    std::atomic<bool> syncPending { false };
};
}
