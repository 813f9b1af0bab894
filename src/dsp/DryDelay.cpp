/*
 * Delays up to two channels through a ring buffer and, when the latency changes, crossfades
 * linearly from the old read position to the new one over fadeLength samples. process writes each
 * input sample into the ring before reading the delayed one. The shared write index and fade count
 * advance once per call, after every channel has been handled.
 */
#include "DryDelay.h"

namespace quarel
{
void DryDelay::prepare (int maxLatency, int crossfadeSamples, int initialLatency)
{
    // One slot more than the largest latency, since the current sample is written before the read
    // and latency 0 reads it straight back.
    capacity = juce::jmax (1, maxLatency + 1);
    ring.setSize (2, capacity);
    fadeLength = juce::jmax (1, crossfadeSamples);
    latency = previousLatency = juce::jlimit (0, capacity - 1, initialLatency);
    reset();
}

void DryDelay::reset() noexcept
{
    ring.clear();
    writeIndex = 0;
    fadeRemaining = 0;
}

void DryDelay::setLatency (int newLatency) noexcept
{
    newLatency = juce::jlimit (0, capacity - 1, newLatency);
    if (newLatency == latency)
        return;
    // A change during a crossfade starts the next one from where the last one was heading.
    previousLatency = latency;
    latency = newLatency;
    fadeRemaining = fadeLength;
}

void DryDelay::process (float* const* channels, int n, int numSamples) noexcept
{
    n = juce::jmin (n, 2);
    // Every channel starts from the same fade count and write index, so both channels stay
    // aligned.
    const int fadeAtStart = fadeRemaining;
    const int fading = juce::jmin (fadeAtStart, numSamples);
    for (int c = 0; c < n; ++c)
    {
        auto* data = channels[c];
        auto* line = ring.getWritePointer (c);
        int w = writeIndex;
        int fade = fadeAtStart;
        int i = 0;
        for (; i < fading; ++i)
        {
            line[w] = data[i];
            int r = w - latency;
            if (r < 0)
                r += capacity;
            int old = w - previousLatency;
            if (old < 0)
                old += capacity;
            // t runs from 1/(L+1) to L/(L+1) and never reaches 0 or 1 inside the fade: with
            // fadeLength 4 the samples take 0.2, 0.4, 0.6 and 0.8 of the new read.
            const float t = (float) (fadeLength - fade + 1) / (float) (fadeLength + 1);
            data[i] = line[old] + (line[r] - line[old]) * t;
            --fade;
            if (++w == capacity)
                w = 0;
        }
        // Past the crossfade, in runs where neither the write nor the read position wraps.
        while (i < numSamples)
        {
            int r = w - latency;
            if (r < 0)
                r += capacity;
            // A run stops at the first wrap of either index, so the inner loop uses plain
            // pointers: with capacity 100, w 90 and r 95, at most 5 samples.
            const int run = juce::jmin (numSamples - i, capacity - w, capacity - r);
            float* to = line + w;
            const float* from = line + r;
            float* d = data + i;
            for (int k = 0; k < run; ++k)
            {
                to[k] = d[k];
                d[k] = from[k];
            }
            i += run;
            w += run;
            if (w == capacity)
                w = 0;
        }
    }
    writeIndex = (writeIndex + numSamples) % capacity;
    // A fade longer than the block carries its remainder into the next call.
    fadeRemaining = juce::jmax (0, fadeAtStart - numSamples);
}
}
