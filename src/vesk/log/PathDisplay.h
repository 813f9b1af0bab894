#pragma once

#include <juce_core/juce_core.h>

namespace vesk::log
{
    /** A path as shown to the user: inside ~/.config, the documents folder or home it starts with that folder
        written with "~" for home ("~/.config/Vesk DSP/..."); any other path by its last name only.
        Folders match whole names only: with home /home/ann, /home/anne/x is not inside it. */
    juce::String shortenPath (const juce::String& path);
}
