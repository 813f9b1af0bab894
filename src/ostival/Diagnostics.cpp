/*
 * Builds a multi-line diagnostics text. It starts with system lines from the shared log helper,
 * stamped with the build number. Next comes one Setup line that reads six parameters by ID as
 * their displayed text, plus the processor's latency. It ends with the path lines, all joined by
 * newlines.
 */
#include "Diagnostics.h"

#include "BuildNumber.h"
#include "vesk/log/SystemInfo.h"

namespace ostival
{
namespace
{
    // Returns the current text of the first hosted parameter whose ID matches, or "?" when none
    // does, so a parameter this processor lacks never breaks the Setup line.
    juce::String valueText (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (withId->getParameterID() == id)
                    return parameter->getCurrentValueAsText();

        return "?";
    }

    juce::String setupLine (juce::AudioProcessor& processor)
    {
        return "Setup: iron " + valueText (processor, "iron") + ", EQ " + valueText (processor, "eqIn")
               + ", channel " + valueText (processor, "mode") + ", phase " + valueText (processor, "phase")
               + ", OS " + valueText (processor, "os") + ", drive " + valueText (processor, "drive")
               + ", latency " + juce::String (processor.getLatencySamples()) + " samples";
    }
}

juce::String diagnosticsText (juce::AudioProcessor& processor)
{
    auto lines = vesk::log::systemInfo (processor, buildNumber);
    lines.add (setupLine (processor));
    lines.addArray (vesk::log::pathLines());
    return lines.joinIntoString ("\n");
}
}
