#pragma once

#include "KitAlert.h"
#include "vesk/online/UpdateInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/**
    The editor's modal messages: asynchronous KitAlerts centred over parent, in the given look (null: the
    parent's). JUCE deletes each when it is dismissed; answers arrive as callbacks. closeAlertsOver closes
    those of a window that closes, unanswered. KitAlert::show shows the one made here.
*/
KitAlert* makeAlert (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message);

/** A notice with one "OK" that answers Return and Escape; onDismissed (may be empty) runs once it is dismissed,
    not when it closes with its window. */
void showNotice (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message,
                 std::function<void()> onDismissed = {});

/** A question: yes (Return) runs onYes, no (Escape, or the alert's close box) runs onNo; either may be empty.
    Closed with the window it speaks for, it runs neither. */
void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message,
               const juce::String& yesText, const juce::String& noText, std::function<void()> onYes,
               std::function<void()> onNo = {});

/** "Update available": DOWNLOAD (Return) only for an https download link, which it opens; LATER (Escape). */
void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const online::UpdateInfo& info);
}
