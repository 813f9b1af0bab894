/*
 * Delays up to two channels through a ring of capacity samples per channel. Each process call
 * writes input at writeIndex and reads latency samples back. While a crossfade is counting down,
 * it blends in from the previousLatency read position, then hands the rest of the block to
 * delaySteady.
 */
#include "DryDelay.h"

#include <algorithm>

namespace quarel
{
void DryDelay::prepare (int maxLatency, int crossfadeSamples, int initialLatency)
{
    // One slot more than maxLatency, so the largest delay reads the oldest sample just before it
    // is overwritten.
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

void DryDelay::setLatency (int newLatency, bool crossfade) noexcept
{
    newLatency = juce::jlimit (0, capacity - 1, newLatency);
    if (newLatency == latency)
        return;
    // A change during a crossfade starts the next one from where the last one was heading.
    previousLatency = crossfade ? latency : newLatency;
    latency = newLatency;
    fadeRemaining = crossfade ? fadeLength : 0;
}

void DryDelay::process (const float* const* input, float* const* output, int n, int numSamples) noexcept
{
    n = juce::jmin (n, 2);
    // Each channel starts from the same fade count and write position; the shared state advances
    // once, after both.
    const int fadeAtStart = fadeRemaining;
    const int fading = juce::jmin (fadeAtStart, numSamples);
    for (int c = 0; c < n; ++c)
    {
        const auto* in = input[c];
        auto* out = output[c];
        auto* line = ring.getWritePointer (c);
        int w = writeIndex;
        int fade = fadeAtStart;
        int i = 0;
        for (; i < fading; ++i)
        {
            // Writing before reading lets latency 0 return the current sample.
            line[w] = in[i];
            int r = w - latency;
            if (r < 0)
                r += capacity;
            int old = w - previousLatency;
            if (old < 0)
                old += capacity;
            // t climbs by 1/(fadeLength+1) per sample and never reaches 0 or 1: with fadeLength 4
            // it runs 1/5, 2/5, 3/5, 4/5, and the steady path then reads the new position alone.
            const float t = (float) (fadeLength - fade + 1) / (float) (fadeLength + 1);
            out[i] = line[old] + (line[r] - line[old]) * t;
            --fade;
            if (++w == capacity)
                w = 0;
        }
        if (i < numSamples)
            delaySteady (in + i, out + i, line, w, numSamples - i);
    }
    writeIndex = (writeIndex + numSamples) % capacity;
    fadeRemaining = juce::jmax (0, fadeAtStart - numSamples);
}

void DryDelay::delaySteady (const float* in, float* out, float* line, int w, int numSamples) const noexcept
{
    int r = w - latency;
    if (r < 0)
        r += capacity;

    if (numSamples + latency <= capacity)
    {
        // Then writing the whole piece first overwrites nothing that is still to be read.
        const int writeHead = juce::jmin (numSamples, capacity - w);
        std::copy (in, in + writeHead, line + w);
        std::copy (in + writeHead, in + numSamples, line);
        const int readHead = juce::jmin (numSamples, capacity - r);
        std::copy (line + r, line + r + readHead, out);
        std::copy (line, line + (numSamples - readHead), out + readHead);
        return;
    }

    // Sample by sample, in runs where neither the write nor the read position wraps.
    for (int i = 0; i < numSamples;)
    {
        // E.g. with capacity 10, latency 8 and 5 samples, the reads land on positions the piece
        // also writes, so each read must come before the write two samples later.
        const int run = juce::jmin (numSamples - i, capacity - w, capacity - r);
        for (int k = 0; k < run; ++k)
        {
            line[w + k] = in[i + k];
            out[i + k] = line[r + k];
        }
        i += run;
        w = (w + run) % capacity;
        r = (r + run) % capacity;
    }
}
}
