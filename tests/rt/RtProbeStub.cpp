#include "RtProbe.h"

// Sanitizer builds: the sanitizer runtime owns malloc, so nothing is replaced and nothing counts.
namespace rtprobe
{
const char* kindName (Kind) noexcept { return "?"; }
bool isActive() noexcept { return false; }
void watchAddressRange (std::uintptr_t, std::uintptr_t) noexcept {}
void clearWatchedRanges() noexcept {}
bool hasWatchedRanges() noexcept { return false; }
bool inWatchedRange (const void*) noexcept { return false; }
AudioScope::AudioScope() noexcept {}
AudioScope::~AudioScope() noexcept {}
int totalCount() noexcept { return 0; }
int lostCount() noexcept { return 0; }
int recordedCount() noexcept { return 0; }
const Event& recorded (int) noexcept
{
    static Event none {};
    return none;
}
void reset() noexcept {}
}
