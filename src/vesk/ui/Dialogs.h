#pragma once

#include "vesk/online/UpdateInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/**
    The editor's modal messages: asynchronous AlertWindows without an icon, centred over parent, in the
    given look (null: the parent's). JUCE deletes each when it is dismissed; answers arrive as callbacks.
    Return presses only a button registered for it (never the lone button by default).
*/
juce::AlertWindow* makeAlert (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title,
                              const juce::String& message);

/** A notice with one "OK" that answers Return and Escape; onDismissed (may be empty) runs once it is dismissed. */
void showNotice (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message,
                 std::function<void()> onDismissed = {});

/** A question: yes (Return) runs onYes, no (Escape, or the window closed) runs onNo; either may be empty. */
void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message,
               const juce::String& yesText, const juce::String& noText, std::function<void()> onYes,
               std::function<void()> onNo = {});

/** "Update available": DOWNLOAD (Return) only for an https download link, which it opens; LATER (Escape). */
void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const online::UpdateInfo& info);
}
