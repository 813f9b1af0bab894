#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quarel
{
/**
    A record shared by one writer and one reader without a lock: the writer bumps a sequence
    counter to odd, stores the record and bumps it back to even; the reader accepts a copy only
    when the counter was even and unchanged across the copy. Neither side ever waits.

    The record lives in relaxed atomic words, so a copy torn by a concurrent write is merely
    rejected, never a data race.
*/
template <typename Record>
class SeqLockedRecord
{
    static_assert (std::is_trivially_copyable_v<Record>, "the record is copied word by word");

public:
    /** Writer: publishes a new record. */
    void write (const Record& record) noexcept
    {
        Words words {};
        std::memcpy (words.data(), &record, sizeof (Record));

        counter.fetch_add (1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (size_t i = 0; i < numWords; ++i)
            shared[i].store (words[i], std::memory_order_relaxed);
        counter.fetch_add (1, std::memory_order_release);
    }

    /** The counter: odd while a write is under way, even otherwise. */
    int sequence() const noexcept { return counter.load (std::memory_order_acquire); }

    /** Reader: copies the record that sequence value s stands for; false when a write interfered. */
    bool read (int s, Record& destination) const noexcept
    {
        if ((s & 1) != 0)
            return false;

        Words words {};
        for (size_t i = 0; i < numWords; ++i)
            words[i] = shared[i].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (counter.load (std::memory_order_relaxed) != s)
            return false;
        std::memcpy (static_cast<void*> (&destination), words.data(), sizeof (Record));
        return true;
    }

    /** Only while neither side runs: forgets every write. */
    void reset() noexcept { counter.store (0, std::memory_order_release); }

private:
    static constexpr size_t numWords = (sizeof (Record) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);
    using Words = std::array<std::uint64_t, numWords>;

    std::array<std::atomic<std::uint64_t>, numWords> shared {};
    std::atomic<int> counter { 0 };
};
}
