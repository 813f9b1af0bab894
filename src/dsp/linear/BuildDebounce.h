#pragma once

#include <cstdint>

namespace quarel
{
/**
    Decides, on the audio timeline, when a changed kernel request goes to the builder: once it has
    rested for restSeconds, so that a knob being turned does not cost a kernel per intermediate
    value, but at the latest capSeconds after the oldest change not yet sent, so that settings that
    keep moving (automation, a slow drag) are still heard moving. Counted in samples of the audio,
    so that an offline render sends every request at the same position, however fast it runs.
*/
class BuildDebounce
{
public:
    static constexpr double restSeconds = 0.02;
    static constexpr double capSeconds = 0.1;

    void prepare (double sampleRate) noexcept;

    /** Nothing waiting to be sent. */
    void restart() noexcept { pending = false; }

    /** The request changed at audio position now (samples). */
    void changed (std::int64_t now) noexcept;

    /** Whether the changed request is to be sent at audio position now. */
    bool isDue (std::int64_t now) const noexcept;

    /** The changed request has been sent. */
    void sent() noexcept { pending = false; }

    bool isPending() const noexcept { return pending; }

    /** Whether the request has stayed the same for restSeconds up to audio position now: the settings rest. */
    bool isResting (std::int64_t now) const noexcept { return ! pending && now - latestChange >= restSamples; }

    /** Whether a change is waiting or the request changed less than `samples` before audio position now. */
    bool changedWithin (std::int64_t now, std::int64_t samples) const noexcept { return pending || now - latestChange < samples; }

private:
    std::int64_t restSamples = 0;
    std::int64_t capSamples = 0;
    bool pending = false;
    std::int64_t latestChange = 0;
    std::int64_t oldestChange = 0;
};
}
