#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostival
{
    /** The "Copy system info" text: six system lines, the Setup line (iron, EQ, channel, phase, OS, drive, latency;
        "?" for a parameter the processor lacks), then the log and settings paths; nine lines joined by "\n". */
    juce::String diagnosticsText (juce::AudioProcessor& processor);
}
