#pragma once

#include "ClapAbi.h"
#include "ClapParameters.h"
#include "ParamEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace quarel::clap
{
/**
    Carries parameter changes both ways: host events into the processor's parameters, and changes
    made inside the plug-in (editor gestures, the processor's own edits) out to the host as events.
    A value set on behalf of the host is not echoed back to it.
*/
class ParamBridge : private juce::AudioProcessorParameter::Listener
{
public:
    /** requestFlush asks the host for a flush or process call; never called from inside process. */
    ParamBridge (juce::AudioProcessor& processor, std::function<void()> requestFlush);
    ~ParamBridge() override;

    const ClapParameters& table() const noexcept { return parameters; }

    /** Applies one host event if it is a parameter value of ours; true when it was one. */
    bool applyHostEvent (const clap_event_header_t& event) noexcept;

    /** Passes every queued change to the host's output list. */
    void sendQueuedTo (const clap_output_events_t* out) noexcept;

    /** flush: host values in, queued changes out. */
    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;

    /** Marks the thread that runs process, so that changes made there never wait on a lock. */
    void setAudioThread (juce::Thread::ThreadID id) noexcept { audioThread.store (id); }

    /** While one exists, changes made on this thread are the host's own and are not sent back. */
    class HostScope
    {
    public:
        HostScope (ParamBridge& bridge, int slot) noexcept;
        ~HostScope();

    private:
        std::atomic<juce::Thread::ThreadID>& slot;
        juce::Thread::ThreadID previous;
    };

    enum Slot { audioSlot = 0, mainSlot = 1 };

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void enqueue (const ParamEventQueue::Event& event);
    bool isHostThread() const noexcept;
    bool pushEvent (const clap_output_events_t* out, const ParamEventQueue::Event& event) const noexcept;

    ClapParameters parameters;
    std::function<void()> requestFlush;
    ParamEventQueue queue;
    std::atomic<juce::Thread::ThreadID> hostThreads[2] {};
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<int> dropped { 0 };
};
}
