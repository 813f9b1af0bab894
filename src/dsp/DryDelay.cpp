#include "DryDelay.h"

namespace quarel
{
void DryDelay::prepare (int maxLatency, int crossfadeSamples, int initialLatency)
{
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
    const int fadeAtStart = fadeRemaining;
    for (int c = 0; c < n; ++c)
    {
        auto* data = channels[c];
        auto* line = ring.getWritePointer (c);
        int w = writeIndex;
        int fade = fadeAtStart;
        for (int i = 0; i < numSamples; ++i)
        {
            line[w] = data[i];
            int r = w - latency;
            if (r < 0)
                r += capacity;
            float out = line[r];
            if (fade > 0)
            {
                int old = w - previousLatency;
                if (old < 0)
                    old += capacity;
                const float t = (float) (fadeLength - fade + 1) / (float) (fadeLength + 1);
                out = line[old] + (out - line[old]) * t;
                --fade;
            }
            data[i] = out;
            if (++w == capacity)
                w = 0;
        }
    }
    writeIndex = (writeIndex + numSamples) % capacity;
    fadeRemaining = juce::jmax (0, fadeAtStart - numSamples);
}
}
