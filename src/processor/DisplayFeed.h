#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/**
    The output signal for the editor's live spectrum: a single-producer single-consumer queue written by the
    audio thread and drained by the panel on the message thread. Samples that do not fit are dropped.
*/
class DisplayFeed
{
public:
    static constexpr int capacity = 16384;

    /** Audio thread: feeds the mean of the first two channels (a single channel as it is). */
    void push (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    /** Message thread: moves up to maximum samples out; returns how many. */
    int read (float* destination, int maximum) noexcept;

private:
    juce::AbstractFifo fifo { capacity };
    std::array<float, capacity> samples {};
};
