#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The popup menus' font: condensed bold, 11.5, tracking 0.12. */
juce::Font menuFont();

/** Menu text in capitals, with a dark copy one pixel above; ellipsis when too long. */
void drawMenuText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
                   juce::Colour colour, float size);

/** The frosted menu panel: warm gradient, scanlines, sheen, top light, dark outline and inner line. */
void drawFrostedPanel (juce::Graphics& g, juce::Rectangle<float> area);

/** A row that runs action when chosen; rightText is drawn at the right ("ON", "OFF", a shortcut). */
juce::PopupMenu::Item makeItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled = true, bool ticked = false);

/** A row that opens a copy of subMenu. */
juce::PopupMenu::Item makeSubMenu (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText = {});

/** "ON" or "OFF", the right-hand text of switch rows. */
juce::String onOff (bool on);

/** The item as a row that shows helpText as a tooltip while the pointer rests on it. */
juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& helpText);
}
