#pragma once

#include <juce_core/juce_core.h>

namespace Steinberg
{
class FUnknown;
}

/** The name a VST3 host gives through its IHostApplication context; empty when it gives none. */
juce::String vst3HostName (Steinberg::FUnknown* hostContext);
