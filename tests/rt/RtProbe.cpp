/*
 * Counts, on any thread inside an AudioScope, each allocation, lock, wait, sleep, yield and read,
 * write or poll, by replacing those C library entry points and the global operator new and delete.
 * Each replacement calls note (free and delete only for non-null pointers), then forwards to the C
 * library's own function. note takes a backtrace and, when a frame past the first lies in a
 * watched range or no range is watched, adds to the total and files the stack in a fixed table of
 * distinct stacks with counts. Tests reset, register ranges, run audio code in an AudioScope, then
 * read the counts and events once the audio thread has stopped.
 */
#include "RtProbe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// The C library's own allocator entry points: the forwarders below must not call themselves.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace rtprobe
{
namespace
{
// Initial-exec thread-locals are reached without a call into the dynamic linker, which could
// allocate and so re-enter the malloc below.
#define RTPROBE_TLS __attribute__ ((tls_model ("initial-exec")))

// Counts nested AudioScopes on this thread; any value above zero marks it as an audio thread.
thread_local int audioDepth RTPROBE_TLS = 0;
// Set while note runs, so that wrapped calls made by backtrace or record are not noted again.
thread_local bool inProbe RTPROBE_TLS = false;

struct Range
{
    std::uintptr_t start, end;
};

// Calls to watchAddressRange beyond eight ranges are dropped.
constexpr int maxRanges = 8;
Range ranges[maxRanges];
std::atomic<int> numRanges { 0 };

// Distinct call stacks with their counts; the audio thread records, the test reads after it stopped.
Event events[maxEvents];
// Published with release only after the new entry is filled in.
std::atomic<int> numEvents { 0 };
std::atomic<int> total { 0 };
std::atomic<int> lost { 0 };
// A try-lock over the table: the audio thread never waits on it, and a thread that finds it taken
// counts the event as lost.
std::atomic_flag recording = ATOMIC_FLAG_INIT;

// Ranges are half-open: start is inside, end is not.
bool inRange (const void* address) noexcept
{
    const int n = numRanges.load (std::memory_order_acquire);
    for (int r = 0; r < n; ++r)
        if ((std::uintptr_t) address >= ranges[r].start && (std::uintptr_t) address < ranges[r].end)
            return true;
    return false;
}

bool inWatchedCode (void* const* frames, int numFrames) noexcept
{
    // Frame 0 is skipped because it lies in note itself, which would match whenever the probe sits
    // inside a watched range.
    if (numRanges.load (std::memory_order_acquire) == 0)
        return true;
    for (int f = 1; f < numFrames; ++f)
        if (inRange (frames[f]))
            return true;
    return false;
}

// Finds an entry by linear scan over kind and the whole stack. A malloc reached twice from the
// same stack gives one entry with count 2. With all maxEvents entries taken, the event is only
// counted as lost, though it stays in the total.
void record (Kind kind, void* const* frames, int numFrames) noexcept
{
    const int n = numEvents.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        auto& e = events[i];
        if (e.kind == kind && e.numFrames == numFrames && std::equal (frames, frames + numFrames, e.frames))
        {
            // Not atomic: the recording flag is held by the only thread writing the table.
            ++e.count;
            return;
        }
    }
    if (n == maxEvents)
    {
        lost.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    auto& e = events[n];
    e.kind = kind;
    e.count = 1;
    e.numFrames = numFrames;
    std::copy (frames, frames + numFrames, e.frames);
    numEvents.store (n + 1, std::memory_order_release);
}

void note (Kind kind) noexcept
{
    // Calls outside an AudioScope, or from within the probe, cost only this test.
    if (audioDepth == 0 || inProbe)
        return;
    inProbe = true;
    void* frames[maxFrames];
    const int numFrames = backtrace (frames, maxFrames);
    if (inWatchedCode (frames, numFrames))
    {
        total.fetch_add (1, std::memory_order_relaxed);
        if (recording.test_and_set (std::memory_order_acquire))
            lost.fetch_add (1, std::memory_order_relaxed);
        else
        {
            record (kind, frames, numFrames);
            recording.clear (std::memory_order_release);
        }
    }
    inProbe = false;
}

// Looks a C library function up once; the versioned form picks the current ABI of symbols
// that exist in two versions (the condition-variable calls).
template <typename Function>
Function real (std::atomic<void*>& cache, const char* name, const char* version = nullptr) noexcept
{
    // Concurrent first calls may both look the symbol up; both store the same pointer. RTLD_NEXT
    // yields the next definition after this object, the C library's.
    void* f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
        cache.store (f, std::memory_order_release);
    }
    return reinterpret_cast<Function> (f);
}

// Goes straight to the C library so that the memalign replacement does not note the same block
// twice.
void* alignedBlock (size_t alignment, size_t size) noexcept
{
    return __libc_memalign (alignment, size);
}

// Constructed when this object is loaded, so the unwinder's own loading and allocations happen
// before any AudioScope exists.
struct Warmup
{
    // backtrace loads the unwinder on first use; do it before any thread is marked.
    Warmup()
    {
        void* frames[4];
        backtrace (frames, 4);
    }
} warmup;
}

const char* kindName (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::malloc: return "malloc";
        case Kind::calloc: return "calloc";
        case Kind::realloc: return "realloc";
        case Kind::free: return "free";
        case Kind::alignedAlloc: return "aligned alloc";
        case Kind::operatorNew: return "operator new";
        case Kind::operatorDelete: return "operator delete";
        case Kind::mutexLock: return "mutex lock";
        case Kind::rwLock: return "read/write lock";
        case Kind::conditionWait: return "condition wait";
        case Kind::semaphoreWait: return "semaphore wait";
        case Kind::threadJoin: return "thread join";
        case Kind::sleep: return "sleep";
        case Kind::yield: return "yield";
        case Kind::fileIo: return "file or socket I/O";
        case Kind::count: break;
    }
    return "?";
}

// True in this build, where the replacements are linked in.
bool isActive() noexcept { return true; }

// Meant for one registering thread at a time: the entry is written before the count is published
// with release, so inRange never reads a half-written range.
void watchAddressRange (std::uintptr_t start, std::uintptr_t end) noexcept
{
    const int n = numRanges.load();
    if (n < maxRanges)
    {
        ranges[n] = { start, end };
        numRanges.store (n + 1, std::memory_order_release);
    }
}

// Only the count is reset; old entries are overwritten by later registrations.
void clearWatchedRanges() noexcept { numRanges.store (0); }
bool hasWatchedRanges() noexcept { return numRanges.load() > 0; }
bool inWatchedRange (const void* address) noexcept { return inRange (address); }

AudioScope::AudioScope() noexcept { ++audioDepth; }
AudioScope::~AudioScope() noexcept { --audioDepth; }

int totalCount() noexcept { return total.load(); }
int lostCount() noexcept { return lost.load(); }
int recordedCount() noexcept { return numEvents.load(); }
const Event& recorded (int index) noexcept { return events[index]; }

// Entries past numEvents are left as they are and overwritten by record; call this while no audio
// thread is recording.
void reset() noexcept
{
    total.store (0);
    lost.store (0);
    numEvents.store (0);
}
}

using rtprobe::Kind;
using rtprobe::note;

extern "C"
{
void* malloc (size_t size)
{
    note (Kind::malloc);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note (Kind::calloc);
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    note (Kind::realloc);
    return __libc_realloc (p, size);
}

// free of a null pointer does nothing and is not counted.
void free (void* p)
{
    if (p != nullptr)
        note (Kind::free);
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    note (Kind::alignedAlloc);
    return rtprobe::alignedBlock (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note (Kind::alignedAlloc);
    return rtprobe::alignedBlock (alignment, size);
}

void* valloc (size_t size)
{
    note (Kind::alignedAlloc);
    // valloc returns a block aligned to the page size.
    return rtprobe::alignedBlock ((size_t) sysconf (_SC_PAGESIZE), size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (Kind::alignedAlloc);
    // Alignment must be a power of two and a multiple of the pointer size: on a 64-bit build 24
    // and 4 both give EINVAL. The call is noted even when it fails.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = rtprobe::alignedBlock (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

// Each generated function keeps its own cache of the C library's address; the optional last
// argument names the symbol version passed to dlvsym.
#define RTPROBE_FORWARD(kind, ret, name, params, args, ...)                            \
    ret name params                                                                  \
    {                                                                                \
        static std::atomic<void*> cache { nullptr };                                 \
        note (kind);                                                                 \
        return rtprobe::real<ret (*) params> (cache, #name, ##__VA_ARGS__) args;     \
    }

// Every function here is noted and then forwarded unchanged, so its result and errno are the C
// library's.
RTPROBE_FORWARD (Kind::mutexLock, int, pthread_mutex_lock, (pthread_mutex_t* m), (m))
RTPROBE_FORWARD (Kind::mutexLock, int, pthread_mutex_timedlock, (pthread_mutex_t* m, const struct timespec* t), (m, t))
RTPROBE_FORWARD (Kind::rwLock, int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l))
RTPROBE_FORWARD (Kind::rwLock, int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l))
RTPROBE_FORWARD (Kind::rwLock, int, pthread_rwlock_timedrdlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t))
RTPROBE_FORWARD (Kind::rwLock, int, pthread_rwlock_timedwrlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t))
RTPROBE_FORWARD (Kind::conditionWait, int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m), "GLIBC_2.3.2")
RTPROBE_FORWARD (Kind::conditionWait, int, pthread_cond_timedwait,
                 (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t), "GLIBC_2.3.2")
RTPROBE_FORWARD (Kind::conditionWait, int, pthread_cond_clockwait,
                 (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t), (c, m, clock, t))
RTPROBE_FORWARD (Kind::semaphoreWait, int, sem_wait, (sem_t* s), (s))
RTPROBE_FORWARD (Kind::semaphoreWait, int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t))
RTPROBE_FORWARD (Kind::threadJoin, int, pthread_join, (pthread_t t, void** r), (t, r))
RTPROBE_FORWARD (Kind::sleep, int, nanosleep, (const struct timespec* t, struct timespec* rem), (t, rem))
RTPROBE_FORWARD (Kind::sleep, int, clock_nanosleep,
                 (clockid_t clock, int flags, const struct timespec* t, struct timespec* rem), (clock, flags, t, rem))
RTPROBE_FORWARD (Kind::sleep, int, usleep, (useconds_t us), (us))
RTPROBE_FORWARD (Kind::sleep, unsigned int, sleep, (unsigned int s), (s))
RTPROBE_FORWARD (Kind::yield, int, sched_yield, (void), ())
RTPROBE_FORWARD (Kind::fileIo, ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
RTPROBE_FORWARD (Kind::fileIo, ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
RTPROBE_FORWARD (Kind::fileIo, int, poll, (struct pollfd* f, nfds_t n, int t), (f, n, t))
}

// operator new and delete in every form, forwarded to the C library directly so that one call counts once.
namespace
{
// A size of 0 asks for one byte, so each new returns a distinct non-null pointer; calling
// __libc_malloc directly keeps one new from also counting as a malloc.
void* newBlock (size_t size)
{
    note (Kind::operatorNew);
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* newAlignedBlock (size_t size, std::align_val_t alignment)
{
    note (Kind::operatorNew);
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Every form of delete ends here, sized and aligned ones included, because __libc_free also
// releases blocks from __libc_memalign.
void deleteBlock (void* p) noexcept
{
    if (p != nullptr)
        note (Kind::operatorDelete);
    __libc_free (p);
}
}

void* operator new (size_t size) { return newBlock (size); }
void* operator new[] (size_t size) { return newBlock (size); }
// The nothrow forms turn the bad_alloc from newBlock into a null result; the call is still counted
// once.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try { return newBlock (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return newBlock (size); } catch (...) { return nullptr; }
}
void* operator new (size_t size, std::align_val_t a) { return newAlignedBlock (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return newAlignedBlock (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return newAlignedBlock (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return newAlignedBlock (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { deleteBlock (p); }
void operator delete[] (void* p) noexcept { deleteBlock (p); }
void operator delete (void* p, size_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, size_t) noexcept { deleteBlock (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
