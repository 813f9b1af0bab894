#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The whole difference of two stereo outputs, no band of it left out, as its peak in dBFS: on either output, on one
// of them, or on the mid or side half ((L + R) / 2, (L - R) / 2) of the pair.
namespace lanedifference
{
enum class Part { both, left, right, mid, side };

inline double partOf (const juce::AudioBuffer<float>& b, int i, Part part)
{
    const double l = b.getSample (0, i), r = b.getSample (1, i);
    switch (part)
    {
        case Part::left: return l;
        case Part::right: return r;
        case Part::mid: return 0.5 * (l + r);
        case Part::side: return 0.5 * (l - r);
        case Part::both: break;
    }
    return l;
}

/** The peak of a - b over samples from..to (to clipped to both lengths), in dBFS; -200 for none. */
inline double peakDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to, Part part = Part::both)
{
    to = std::min ({ to, a.getNumSamples(), b.getNumSamples() });
    double peak = 0.0;
    for (int i = std::max (0, from); i < to; ++i)
    {
        if (part == Part::both)
            for (int c = 0; c < 2; ++c)
                peak = std::max (peak, std::abs ((double) a.getSample (c, i) - (double) b.getSample (c, i)));
        else
            peak = std::max (peak, std::abs (partOf (a, i, part) - partOf (b, i, part)));
    }
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -200.0;
}
}
