#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quarel
{
/**
    Delays the dry pair by the engine latency, for the bypass crossfade and the host's bypass path.
    The ring always holds the recent past, so a new latency is reached by crossfading from the old
    read position to the new one: bypassed audio never drops out when the latency changes.
*/
class DryDelay
{
public:
    /** Room for delays up to maxLatency; a latency change crossfades over crossfadeSamples. */
    void prepare (int maxLatency, int crossfadeSamples, int initialLatency);
    void reset() noexcept;

    /** Crossfades to the new latency, or takes it at once (before the first block after prepare). */
    void setLatency (int newLatency, bool crossfade = true) noexcept;
    int getLatency() const noexcept { return latency; }
    /** Still on its way from the old latency to the new one. */
    bool isCrossfading() const noexcept { return fadeRemaining > 0; }

    /** Writes channels 0..n-1 (at most 2) into the ring and replaces them by their delayed values. */
    void process (float* const* channels, int n, int numSamples) noexcept { process (channels, channels, n, numSamples); }
    /** The same, the delayed values going to output (which may be input). */
    void process (const float* const* input, float* const* output, int n, int numSamples) noexcept;

private:
    /** Past any crossfade: writes a piece into the ring from position w and its delayed values to out. */
    void delaySteady (const float* in, float* out, float* line, int w, int numSamples) const noexcept;

    juce::AudioBuffer<float> ring;
    int capacity = 1;
    int writeIndex = 0;
    int latency = 0;
    int previousLatency = 0;
    int fadeLength = 1;
    int fadeRemaining = 0;
};
}
