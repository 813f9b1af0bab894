#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuarelEditor;

/**
    The MENU key's popup, built anew each time it opens so every tick and right-hand text shows the state of
    that moment: preset files, interface settings, the SOUND section's global parameters, MIDI learn, the
    update check and the help entries. Every row carries its own action.
*/
juce::PopupMenu buildMainMenu (QuarelEditor& editor);

/** The main menu's minimum width, in the editor's units. */
constexpr int mainMenuMinimumWidth = 236;

/** Where menu opens: below the MENU key and inside the editor, its right edge pulled in to the editor's right
    edge and, when it is taller than the room below the key, lifted (never above the editor's top). */
juce::PopupMenu::Options mainMenuOptions (QuarelEditor& editor, const juce::PopupMenu& menu, juce::LookAndFeel& look);

/** Creates folder when missing and hands it to the desktop's file manager; a folder that can't be made is skipped. */
void openFolder (const juce::File& folder);

/** The per-user setting "presetKeepOpen" (off by default) and its writer. */
bool keepPresetListOpen();
void setKeepPresetListOpen (bool keepOpen);
