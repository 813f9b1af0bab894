#pragma once

#include "EightPoleButterworth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// How loud a settings change ticks: two instances play the same signal, one of them changes a setting.
// The difference of their outputs, high-passed at 5 kHz (8th order Butterworth), is the tick; it is
// given as its peak in dBFS within 50 ms of the change. The step ratio is the largest sample-to-sample
// step of the changed output near the change over the largest one in as long a stretch before it (or of
// the instance left alone, whose sound may grow while a ride goes on), or over the largest of an
// instance started in the new settings, when one is given and that is larger:
// a change whose own sound is sharper or louder (a SOLO turned off, LISTEN back to both sides, a
// high-pass switched off) may step as sharply as that sound does, and is no tick. Where no such instance
// plays, the changed output itself from a point well after the change on may stand for it.
namespace tickmeasure
{
struct Result
{
    double tickDb = -200.0;
    double stepRatio = 0.0;
    double largestStepDb = -200.0; // the largest step after the change, in dBFS
};

constexpr double windowSeconds = 0.05;

/** 1 kHz and 60 Hz at -12 dBFS each; the right channel's 1 kHz is shifted, so that M/S has a side. */
inline juce::AudioBuffer<float> testSignal (double rate, int numSamples)
{
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    const double twoPi = juce::MathConstants<double>::twoPi;
    juce::AudioBuffer<float> b (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            b.setSample (c, i, (float) (amplitude * (std::sin (twoPi * 1000.0 * t + c) + std::sin (twoPi * 60.0 * t))));
        }
    return b;
}

/** Eight poles of a Butterworth high-pass at 5 kHz. */
class TickFilter : public EightPoleButterworth
{
public:
    explicit TickFilter (double rate) : EightPoleButterworth (rate, 5000.0, highPass) {}
};

/** The length of the run of samples, ending at `to`, in which both channels of changed agree with settled
    within 1e-5: run is the length it had at `from`. A change is done once the run is long enough. */
inline int agreeingRun (const juce::AudioBuffer<float>& changed, const juce::AudioBuffer<float>& settled, int from, int to, int run)
{
    for (int i = from; i < to; ++i)
    {
        const bool same = std::abs (changed.getSample (0, i) - settled.getSample (0, i)) < 1.0e-5f
                          && std::abs (changed.getSample (1, i) - settled.getSample (1, i)) < 1.0e-5f;
        run = same ? run + 1 : 0;
    }
    return run;
}

/** The longest run of silence (both channels below -80 dBFS) from sample `from` on (to `to`, when given), in ms:
    the gap a switch leaves. */
inline double longestSilenceMs (const juce::AudioBuffer<float>& b, int from, double rate, int to = -1)
{
    int longest = 0, run = 0;
    const int end = to < 0 ? b.getNumSamples() : std::min (to, b.getNumSamples());
    for (int i = from; i < end; ++i)
    {
        const bool silent = std::abs (b.getSample (0, i)) < 1.0e-4f && std::abs (b.getSample (1, i)) < 1.0e-4f;
        run = silent ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return 1000.0 * longest / rate;
}

/** The changes happen from sample firstChange to lastChange; all outputs are equally delayed. settled,
    when given, is the output of an instance started in the final settings; settledFrom, when given, the
    sample from which the changed output plays the final settings as such an instance would. */
inline Result measure (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& changed,
                       int firstChange, int lastChange, double rate, const juce::AudioBuffer<float>* settled = nullptr,
                       int settledFrom = -1)
{
    const int window = (int) (windowSeconds * rate);
    const int end = std::min (lastChange + window, std::min (reference.getNumSamples(), changed.getNumSamples()));
    Result result;
    double peak = 0.0, stepBefore = 0.0, stepNear = 0.0;
    for (int c = 0; c < std::min (reference.getNumChannels(), changed.getNumChannels()); ++c)
    {
        TickFilter filter (rate);
        const float* ref = reference.getReadPointer (c);
        const float* out = changed.getReadPointer (c);
        for (int i = 0; i < end; ++i)
        {
            const double tick = filter.process ((double) out[i] - (double) ref[i]);
            if (i >= firstChange)
                peak = std::max (peak, std::abs (tick));
            if (i == 0)
                continue;
            const double step = std::abs ((double) out[i] - (double) out[i - 1]);
            if ((i >= firstChange - window && i < firstChange) || (settledFrom >= 0 && i >= settledFrom))
                stepBefore = std::max (stepBefore, step);
            if (i >= firstChange)
            {
                stepNear = std::max (stepNear, step);
                stepBefore = std::max (stepBefore, std::abs ((double) ref[i] - (double) ref[i - 1]));
            }
            if (settled != nullptr && i >= firstChange && c < settled->getNumChannels() && i < settled->getNumSamples())
                stepBefore = std::max (stepBefore, (double) std::abs (settled->getSample (c, i) - settled->getSample (c, i - 1)));
        }
    }
    result.tickDb = peak > 0.0 ? 20.0 * std::log10 (peak) : -200.0;
    result.stepRatio = stepBefore > 0.0 ? stepNear / stepBefore : 0.0;
    result.largestStepDb = stepNear > 0.0 ? 20.0 * std::log10 (stepNear) : -200.0;
    return result;
}
}
