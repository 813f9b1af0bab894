#pragma once

#include <cstddef>
#include <cstdint>

// Counts heap traffic and blocking calls made on a thread while it is marked as the audio thread.
// The test executables that link this probe replace malloc, operator new and the blocking pthread
// calls with counting forwarders to the C library.
namespace rtprobe
{
enum class Kind : int
{
    malloc, calloc, realloc, free, alignedAlloc, operatorNew, operatorDelete,
    mutexLock, rwLock, conditionWait, semaphoreWait, threadJoin, sleep, yield, fileIo,
    count
};

const char* kindName (Kind kind) noexcept;

constexpr int maxFrames = 48;
constexpr int maxEvents = 256;

/** One distinct call stack and how often it was seen. */
struct Event
{
    Kind kind;
    int count;
    int numFrames;
    void* frames[maxFrames];
};

/** False when the forwarders are not linked in (sanitizer builds, whose runtime owns malloc). */
bool isActive() noexcept;

/** Restricts counting to calls with a frame inside [start, end); call before audio runs.
    Without any range, every call on a marked thread counts. */
void watchAddressRange (std::uintptr_t start, std::uintptr_t end) noexcept;
void clearWatchedRanges() noexcept;
bool hasWatchedRanges() noexcept;
bool inWatchedRange (const void* address) noexcept;

/** Marks the calling thread as the audio thread while the scope lives. */
class AudioScope
{
public:
    AudioScope() noexcept;
    ~AudioScope() noexcept;
    AudioScope (const AudioScope&) = delete;
    AudioScope& operator= (const AudioScope&) = delete;
};

/** Calls counted since the last reset, those whose stack could not be kept, and the distinct stacks. */
int totalCount() noexcept;
int lostCount() noexcept;
int recordedCount() noexcept;
const Event& recorded (int index) noexcept;
void reset() noexcept;
}
