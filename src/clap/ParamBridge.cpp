/*
 * Carries parameter changes both ways between the host and the JUCE parameters. Host value events
 * read in flush are applied under a HostScope that marks the current thread as a host thread, so
 * the listener callbacks skip the echo of those changes. Other changes, such as from the editor,
 * are queued as value or gesture events, and a flush is requested unless they come from the audio
 * thread. sendQueuedTo drains the queue into the host's output events in host units, and each
 * event that cannot be sent adds to dropped.
 */
#include "ParamBridge.h"

namespace quarel::clap
{
ParamBridge::ParamBridge (juce::AudioProcessor& p, std::function<void()> flushRequest)
    : parameters (p), requestFlush (std::move (flushRequest))
{
    for (int i = 0; i < parameters.count(); ++i)
        parameters.parameterAt (i).addListener (this);
}

ParamBridge::~ParamBridge()
{
    for (int i = 0; i < parameters.count(); ++i)
        parameters.parameterAt (i).removeListener (this);
}

// The slot's previous thread id is saved and restored by the destructor, so nested scopes unwind
// correctly.
ParamBridge::HostScope::HostScope (ParamBridge& bridge, int slotIndex) noexcept
    : slot (bridge.hostThreads[slotIndex]), previous (slot.exchange (juce::Thread::getCurrentThreadId()))
{
}

ParamBridge::HostScope::~HostScope()
{
    slot.store (previous);
}

bool ParamBridge::isHostThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    // Separate slots let the audio thread and the main thread apply host events at the same time.
    return hostThreads[audioSlot].load() == self || hostThreads[mainSlot].load() == self;
}

bool ParamBridge::applyHostEvent (const clap_event_header_t& event) noexcept
{
    // The size is checked before the reinterpret below, so a short event is never read as a value
    // change.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
        || event.size < sizeof (clap_event_param_value_t))
        return false;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    const int index = parameters.indexOf (change.param_id);
    // Unknown ids, and NaN below, are consumed without effect.
    if (index < 0)
        return true;

    const float normalised = parameters.toNormalised (index, change.value);
    auto& parameter = parameters.parameterAt (index);
    // An unchanged value is skipped, so no listener is notified.
    if (normalised < 0.0f || normalised == parameter.getValue())
        return true;

    const bool onAudioThread = audioThread.load() == juce::Thread::getCurrentThreadId();
    const HostScope scope (*this, onAudioThread ? audioSlot : mainSlot);
    parameter.setValueNotifyingHost (normalised);
    return true;
}

void ParamBridge::parameterValueChanged (int parameterIndex, float newValue)
{
    if (! isHostThread())
        enqueue ({ ParamEventQueue::Kind::value, parameterIndex, (double) newValue });
}

void ParamBridge::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! isHostThread())
        enqueue ({ gestureIsStarting ? ParamEventQueue::Kind::gestureBegin : ParamEventQueue::Kind::gestureEnd, parameterIndex, 0.0 });
}

void ParamBridge::enqueue (const ParamEventQueue::Event& event)
{
    // Out-of-range indices are skipped without counting as dropped.
    if (event.index < 0 || event.index >= parameters.count())
        return;

    const bool onAudioThread = audioThread.load() == juce::Thread::getCurrentThreadId();
    // The second argument is true on every thread except the audio thread. A failed push adds to
    // dropped.
    if (! queue.push (event, ! onAudioThread))
        ++dropped;

    // Audio-thread events are not flushed here; they go out on the next call to sendQueuedTo.
    if (! onAudioThread && requestFlush)
        requestFlush();
}

bool ParamBridge::pushEvent (const clap_output_events_t* out, const ParamEventQueue::Event& event) const noexcept
{
    const clap_id id = parameters.idAt (event.index);
    if (event.kind == ParamEventQueue::Kind::value)
    {
        clap_event_param_value_t change {};
        change.header = { sizeof (change), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        change.param_id = id;
        // -1 in these fields means the change applies to all notes, ports, channels and keys.
        change.note_id = -1;
        change.port_index = -1;
        change.channel = -1;
        change.key = -1;
        // For example, a stepped parameter with lastStep 2 queued at 0.5 is sent as step 1.
        change.value = parameters.fromNormalised (event.index, (float) event.value);
        return out->try_push (out, &change.header);
    }

    clap_event_param_gesture_t gesture {};
    const auto type = event.kind == ParamEventQueue::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    gesture.header = { sizeof (gesture), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    gesture.param_id = id;
    return out->try_push (out, &gesture.header);
}

void ParamBridge::sendQueuedTo (const clap_output_events_t* out) noexcept
{
    // The check is made once; the queue is still drained so it empties, and every event counts as
    // dropped when there is nowhere to send it.
    const bool canSend = out != nullptr && out->try_push != nullptr;
    queue.drain ([&] (const ParamEventQueue::Event& event) {
        if (! canSend || ! pushEvent (out, event))
            ++dropped;
    });
}

void ParamBridge::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    // Incoming host events are applied before queued changes are sent out.
    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const uint32_t n = in->size (in);
        for (uint32_t i = 0; i < n; ++i)
            if (const auto* event = in->get (in, i))
                applyHostEvent (*event);
    }
    sendQueuedTo (out);
}
}
