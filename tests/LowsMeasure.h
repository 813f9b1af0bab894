#pragma once

#include "EightPoleButterworth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// How far a switch moves the lows: the difference of two outputs, low-passed at 200 Hz (8th order Butterworth), as its
// peak in dBFS. A switch between two settings that sound alike in the lows must leave them alone; one between settings
// that differ there may move them as far as the two differ, as a crossfade from one to the other does, and no further.
namespace lowsmeasure
{
/** Eight poles of a Butterworth low-pass at 200 Hz. */
class LowsFilter : public EightPoleButterworth
{
public:
    explicit LowsFilter (double rate) : EightPoleButterworth (rate, 200.0, lowPass) {}
};

/** The lows of a - b on every channel, filtered from the first sample on. */
inline std::vector<std::vector<double>> lowsOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double rate)
{
    const int length = std::min (a.getNumSamples(), b.getNumSamples());
    std::vector<std::vector<double>> lows;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
    {
        LowsFilter filter (rate);
        auto& out = lows.emplace_back ((size_t) length);
        for (int i = 0; i < length; ++i)
            out[(size_t) i] = filter.process ((double) a.getSample (c, i) - (double) b.getSample (c, i));
    }
    return lows;
}

/** The peak of the lows of a - b over samples from..to, in dBFS; -200 for none. */
inline double peakDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to, double rate)
{
    double peak = 0.0;
    for (const auto& lane : lowsOfDifference (a, b, rate))
        for (int i = std::max (0, from); i < std::min (to, (int) lane.size()); ++i)
            peak = std::max (peak, std::abs (lane[(size_t) i]));
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -200.0;
}

struct Result
{
    double movedDb = -200.0;  // the switched output from the one that stays in the old settings
    double differDb = -200.0; // the output staying in the new settings from the one staying in the old
    double settleDb = -200.0; // the switched output from the one in the new settings, once its fades are over
};

/** A switch at sample `switchAt`, its fades over `settledAfter` samples later; the outputs compared up to `to`. */
inline Result measure (const juce::AudioBuffer<float>& stayOld, const juce::AudioBuffer<float>& stayNew, const juce::AudioBuffer<float>& switched,
                       int switchAt, int settledAfter, int to, double rate)
{
    return { peakDb (switched, stayOld, switchAt, to, rate), peakDb (stayNew, stayOld, switchAt, to, rate),
             peakDb (switched, stayNew, switchAt + settledAfter, to, rate) };
}

/** What a switch may move the lows by: as far as the two settings differ there and 6 dB more, but never above
    -80 dBFS where they do not differ. */
inline double allowedDb (const Result& r) { return std::max (r.differDb + 6.0, -80.0); }
}
