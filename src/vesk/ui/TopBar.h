#pragma once

#include "ToolKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk
{
/**
    The strip across the top of the editor: monogram and wordmark, preset stepping around a name field that
    opens the preset list, save keys, undo and redo, the settings slots A and B with their copy key, and
    the MENU key. It knows nothing of presets or slots: every key calls one of the callbacks (an empty one
    does nothing) and the owner pushes what it shows through the setters. Message thread.
*/
class TopBar : public juce::Component,
               public juce::TooltipClient
{
public:
    enum Key
    {
        previous, next, loadDefault, save, saveAs, undo, redo, slotA, slotB, copy, menu, keyCount
    };

    explicit TopBar (const juce::String& productName);
    ~TopBar() override;

    std::function<void()> onPrev, onNext, onInit, onSave, onSaveAs, onUndo, onRedo, onCopy, onMenu, onPresets, onBadge;
    std::function<void (int slot)> onSlot;

    /** The preset name and its source tag ("FACTORY", "USER", "FILE"); repaints the name field on a change. */
    void setState (const juce::String& presetName, const juce::String& sourceTag);
    /** Lights the slot's key and sets the copy key's label (kept while the key shows "COPIED"). */
    void setSlot (int slot, const juce::String& copyLabel);
    /** The update badge inside the name field; empty: none. */
    void setBadge (const juce::String& text);
    void setUndoRedo (bool canUndo, bool canRedo);
    void setLogos (std::unique_ptr<juce::Drawable> monogram, std::unique_ptr<juce::Drawable> wordmark);
    /** The copy key reads "COPIED" for 900 ms, then its label. */
    void showCopied();

    juce::Component& menuKey() noexcept;
    parts::ToolKey& getKey (Key key) noexcept;
    const juce::String& getBadge() const noexcept { return badge; }
    /** The preset name the name field shows. */
    const juce::String& getPresetName() const noexcept { return presetName; }
    /** Where the badge is drawn; empty without a badge. */
    juce::Rectangle<float> badgeBounds() const;
    /** How often the background image was made: once per display scale and width. */
    int getBackgroundBuilds() const noexcept { return backgroundBuilds; }

    static juce::Rectangle<float> nameFieldBounds() noexcept { return { 141.9f, 6.5f, 276.0f, 26.0f }; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;

private:
    void updateHover (juce::Point<float> position);
    void paintBackground (juce::Graphics& g);
    void paintLogos (juce::Graphics& g);
    void paintNameField (juce::Graphics& g);
    void repaintNameField();

    juce::String productName;
    juce::String presetName { "Default" };
    juce::String sourceTag { "FACTORY" };
    juce::String badge;
    juce::String copyLabel;
    int activeSlot = 0;
    bool hovering = false;
    std::unique_ptr<juce::Drawable> monogram, wordmark;
    juce::Image background;
    float backgroundScale = 0.0f;
    int backgroundBuilds = 0;
    juce::OwnedArray<parts::ToolKey> keys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
}
