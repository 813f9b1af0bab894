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

/** A section header whose text starts where the rows' texts start (see MenuHeaderRow). */
juce::PopupMenu::Item makeHeader (const juce::String& name);

/** A disabled line of help, wrapped so the menu stays narrow (see MenuNoteRow). */
juce::PopupMenu::Item makeNote (const juce::String& text);

/** True for the rows makeHeader makes. */
bool isHeader (const juce::PopupMenu::Item& item);

/** The size, in the menu's own units, of the window JUCE opens for menu in look: the widest row and the
    border on both sides (at least minimumWidth), the rows' heights and the border above and below. One
    column, as every menu of the kit has. */
juce::Point<int> menuWindowSize (const juce::PopupMenu& menu, juce::LookAndFeel& look, int minimumWidth);
}
