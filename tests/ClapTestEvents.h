/*
 * Builds the CLAP event lists a test hands to process or flush, and records what the plug-in
 * pushes back. Each class fills a plain C struct whose ctx points at itself, and its captureless
 * callbacks cast ctx back to reach the C++ object. An object must therefore stay at one address
 * while a host holds the pointer from get().
 */
#pragma once

// Event lists for driving the CLAP wrapper in tests: what a host hands to process or flush, and
// a collector for what the plug-in pushes back.

#include "ClapAbi.h"

#include <algorithm>
#include <vector>

namespace claptest
{
/** Events for one call, kept sorted by time as the interface demands. */
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
        // An out-of-range index gets null rather than a read past the vector.
        list.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            auto& self = *static_cast<InputEvents*> (l->ctx);
            return i < self.events.size() ? &self.events[i].header : nullptr;
        };
    }

    void param (clap_id id, double value, uint32_t time = 0)
    {
        Event e {};
        e.value = {};
        e.value.header = { sizeof (clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.value.param_id = id;
        // -1 here means no particular note, port, channel or key.
        e.value.note_id = -1;
        e.value.port_index = e.value.channel = e.value.key = -1;
        e.value.value = value;
        add (e);
    }

    void midi (uint8_t status, uint8_t data1, uint8_t data2, uint32_t time = 0)
    {
        Event e {};
        e.midi = {};
        e.midi.header = { sizeof (clap_event_midi_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        e.midi.data[0] = status;
        e.midi.data[1] = data1;
        e.midi.data[2] = data2;
        add (e);
    }

    const clap_input_events_t* get() const { return &list; }
    void clear() { events.clear(); }

private:
    // Each stored event is as large as the biggest kind, and every kind begins with its header, so
    // &header addresses the whole event.
    union Event
    {
        clap_event_header_t header;
        clap_event_param_value_t value;
        clap_event_midi_t midi;
    };

    void add (const Event& e)
    {
        // upper_bound inserts after events of equal time, so events at the same sample keep the
        // order they were added: two params at time 0 arrive in call order.
        const auto at = std::upper_bound (events.begin(), events.end(), e,
                                          [] (const Event& a, const Event& b) { return a.header.time < b.header.time; });
        events.insert (at, e);
    }

    std::vector<Event> events;
    clap_input_events_t list {};
};

/** What the plug-in pushes to the host: parameter values and gestures. */
class OutputEvents
{
public:
    struct Seen
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    OutputEvents()
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e) {
            auto& self = *static_cast<OutputEvents*> (l->ctx);
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
                self.seen.push_back ({ e->type, v->param_id, v->value });
            }
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                self.seen.push_back ({ e->type, reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id, 0.0 });
            }
            // Every push is accepted, including kinds it does not record.
            return true;
        };
    }

    const clap_output_events_t* get() const { return &list; }
    std::vector<Seen> seen;

private:
    clap_output_events_t list {};
};

}
