#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuarelEditor;

/**
    The menu of one faceplate control, built anew at each right-click: the parameter's name, its values
    (choices, Off and On, or the default and a typed value), MIDI learn and clear for it, and its help
    line. Every value row sets the parameter in one gesture; rows that need the editor do nothing once
    it is gone. Empty for an unknown parameter ID.
*/
juce::PopupMenu buildControlMenu (QuarelEditor& editor, const juce::String& parameterId);

/** True when the menu holds a row that is not a separator. */
bool hasRows (const juce::PopupMenu& menu);
