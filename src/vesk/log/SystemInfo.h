#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The support text's building blocks: who we are, where we run, and where our files are. */
namespace vesk::log
{
    /** The plug-in format of the processor's wrapper: "VST3", or "CLAP" for the CLAP deliverable, whose
        wrapper type JUCE calls "Undefined". */
    juce::String wrapperName (const juce::AudioProcessor& processor);

    /** Six lines: product and build, host, OS, CPU and RAM, audio set-up, bus layout. */
    juce::StringArray systemInfo (const juce::AudioProcessor& processor, int buildNumber);

    /** Two lines: "Log: " and "Settings: " with the log file and the settings folder, shortened for display. */
    juce::StringArray pathLines();
}
