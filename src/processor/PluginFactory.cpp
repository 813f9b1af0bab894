/*
 * Creates a fresh QuarelProcessor each time a JUCE plug-in wrapper asks for one.
 */
#include "QuarelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuarelProcessor();
}
