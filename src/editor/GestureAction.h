#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** A menu action that sets one parameter inside one host gesture, so it makes one undo step. */
inline std::function<void()> setInGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    return [&parameter, normalised]
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    };
}
