/*
 * Runs the gate once per audio block. It compares the request with the applied and given-up
 * counters, ramps the gain per sample, and acknowledges only a block that ends silent. Silence and
 * not-ready time are counted in samples across blocks.
 */
#include "StateFadeGate.h"

#include <algorithm>
#include <cmath>

namespace ostival
{
float StateFadeGate::gainLaw (float ramp) noexcept
{
    // A raised cosine: ramp 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with zero slope at both ends
    // so the fade starts and stops without a corner.
    return 0.5f - 0.5f * std::cos (3.1415927f * ramp);
}

void StateFadeGate::takeSnapshot() noexcept
{
    snapshotRequest = request.load (std::memory_order_acquire);
    snapshotApplied = applied.load (std::memory_order_acquire);
    snapshotValid = true;
}

void StateFadeGate::bypassBlock() noexcept
{
    snapshotValid = false;
    const auto r = request.load (std::memory_order_acquire);
    if (r == applied.load (std::memory_order_acquire) || r == gaveUp)
    {
        gain = 1.0f;
    }
    else
    {
        gain = 0.0f;
        acknowledged.store (r, std::memory_order_release);
    }
    silentSamples = 0;
}

void StateFadeGate::process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                             int latencySamples, double holdMs, bool ready) noexcept
{
    const auto r = snapshotValid ? snapshotRequest : request.load (std::memory_order_acquire);
    const auto a = snapshotValid ? snapshotApplied : applied.load (std::memory_order_acquire);
    snapshotValid = false;

    const bool waiting = isWaiting (r, a);
    if (! waiting && gain >= 1.0f)
    {
        silentSamples = 0;
        return;
    }

    numSamples = std::max (numSamples, 0);
    numChannels = std::max (numChannels, 0);
    const double fs = sampleRate > 0.0 ? sampleRate : 44100.0;

    if (waiting)
    {
        // The hold is recomputed on every waiting block, so the latest hold time and latency
        // count. For example, 20 ms at 48 kHz plus 64 samples of latency gives 960 + 64 = 1024
        // samples.
        holdSamples = (std::int32_t) std::ceil (std::max (holdMs, 0.0) * 0.001 * fs) + std::max (latencySamples, 0);
        unreadySamples = 0;
        readyGaveUp = false;
    }

    if (waiting && gain <= 0.0f)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (channels[c], channels[c] + numSamples, 0.0f);
    }
    else
    {
        // At 48 kHz the fade-out step is 1/240, reaching silence in 240 samples (5 ms), and the
        // fade-in step is 1/480, opening in 480 samples.
        ramp (channels, numChannels, numSamples, waiting, ! ready && ! readyGaveUp, (float) (1000.0 / (fs * 5.0)),
              (float) (1000.0 / (fs * 10.0)));
        if (! waiting)
        {
            silentSamples = 0;
            // The new state's audio is late (a kernel on a slow computer): fade in on what plays.
            if ((double) unreadySamples > maxUnreadySeconds * fs && ! readyGaveUp)
            {
                readyGaveUp = true;
                givenUp.fetch_add (1, std::memory_order_relaxed);
            }
            return;
        }
    }

    // Acknowledged only at the end of a block that ends silent: the message thread may now switch.
    if (gain > 0.0f)
    {
        silentSamples = 0;
        return;
    }
    acknowledged.store (r, std::memory_order_release);
    silentSamples += numSamples;
    // At 48 kHz this is 12000 silent samples. Storing the request in gaveUp makes isWaiting false
    // for it until a new request arrives.
    if ((double) silentSamples > 0.25 * fs)
    {
        gaveUp = r;
        silentSamples = 0;
        givenUp.fetch_add (1, std::memory_order_relaxed);
    }
}

void StateFadeGate::ramp (float* const* channels, int numChannels, int numSamples, bool waiting, bool holdForReady,
                          float fadeOutStep, float fadeInStep) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Per sample, in order: fade out while waiting, count down the hold, hold silence while
        // the audio is not ready, and only then fade in.
        if (waiting)
            gain = std::max (gain - fadeOutStep, 0.0f);
        else if (gain <= 0.0f && holdSamples > 0)
            --holdSamples;
        else if (gain <= 0.0f && holdForReady)
            ++unreadySamples;
        else
            gain = std::min (gain + fadeInStep, 1.0f);

        const float g = gainLaw (gain);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= g;
    }
}
}
