#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace ostival::ui
{
/**
    The screen's response curves, worked out again only when the processor's state changed: a parameter or the
    sample rate. While audio plays the spectrum moves but the curve stays, and each curve costs 241 response
    evaluations. Message thread.
*/
class CurveCache
{
public:
    explicit CurveCache (juce::AudioProcessor& processor);

    /** The curve of channel 0 or 1: the one make gave last, or make's new one when the state changed since. */
    const juce::Path& curve (int channel, const std::function<juce::Path()>& make);

private:
    /** Takes the state now and tells whether it differs from the one the curves were made for. */
    bool stateChanged();

    juce::AudioProcessor& processor;
    std::vector<float> values;
    double sampleRate = 0.0;
    juce::Path curves[2];
    bool made[2] {};
};
}
