/*
 * Maps an event's bit position to a display name for measurements; an index out of range gives
 * "?".
 */
#include "LinearPhaseEvents.h"

namespace quarel
{
const char* LinearPhaseEvents::name (int eventIndex) noexcept
{
    // Ordered as the Event bits: index k names bit 1u << k.
    static const char* const names[numEvents] = {
        "request sent",     "kernel taken",     "kernel dropped", "warming dropped", "transforming",
        "transforms done",  "incoming running", "warm-up ended",  "crossfade started", "crossfade ended",
        "swapped in",       "hold started",     "hold ended",     "engaged",         "disengaged",
    };
    return eventIndex >= 0 && eventIndex < numEvents ? names[eventIndex] : "?";
}
}
