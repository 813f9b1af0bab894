/*
 * Attaches to a processor on construction and detaches on destruction, so its life bounds the
 * counting. Tests read how many gestures began and ended for each parameter index.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** Counts the host gestures of each parameter. */
struct GestureLog : juce::AudioProcessorListener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    /* Value changes and processor changes are ignored; only gesture begins and ends are counted. */
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    /* Keyed by parameter index. An index with no gestures has no entry until it is read with
       operator[], which adds a zero. */
    std::map<int, int> begins, ends;
};
