#pragma once

#include "ostival/ui/QuarelPanel.h"
#include "ostival/ui/QuickStartPanel.h"
#include "vesk/ui/AboutCard.h"
#include "vesk/ui/GlassOverlay.h"
#include "vesk/ui/MenuLook.h"
#include "vesk/ui/MenuTipWindow.h"
#include "vesk/ui/PresetBrowser.h"
#include "vesk/ui/ScaledInterface.h"
#include "vesk/ui/TopBar.h"
#include "vesk/ui/TooltipLook.h"
#include "vesk/online/EditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class QuarelProcessor;

/**
    The plug-in's window: one design space of 1100 x 670 units in a view that is scaled as a whole, so
    the window shows at any scale from 0.75 to 2 without laying anything out again. Its scale follows
    the interface size the processor's Platform keeps in the host state.
*/
class QuarelEditor : public juce::AudioProcessorEditor,
                     public juce::FileDragAndDropTarget,
                     public vesk::ScaledInterface,
                     private juce::ChangeListener,
                     private juce::Timer
{
public:
    /** checker: the update checker the editor reports and asks (the process-wide one; tests use their own). */
    explicit QuarelEditor (QuarelProcessor& processor,
                           vesk::online::UpdateChecker& checker = vesk::online::UpdateChecker::instance());
    ~QuarelEditor() override;

    /** Shows the window at a stored size's scale, lowered to fit its display when fit is set. Stores nothing. */
    void setUiScale (float requested, bool fitToDisplay);
    /** Places the view and its children in design units and sets the window's limits and aspect ratio. */
    void layoutChildren();

    void setTooltipsEnabled (bool enabled);
    /** Gives the panel the parameter armed for MIDI learn and the current controller mappings. */
    void refreshMidiLearn();

    float getUiScale() const noexcept { return scale; }
    float interfaceScale() const override { return scale; }
    juce::Component& getView() noexcept { return view; }
    ostival::ui::QuarelPanel& getPanel() noexcept { return panel; }
    vesk::TopBar& getTopBar() noexcept { return topBar; }
    QuarelProcessor& getProcessor() noexcept { return processor; }

    /** The right-click menu of the control bound to parameterId; empty for an unknown ID. */
    juce::PopupMenu buildControlMenu (const juce::String& parameterId);
    /** Opens that menu at the pointer, in the editor's menu look, unless it has no rows. */
    void showControlMenu (const juce::String& parameterId);
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    /** The tip window of the help rows in this editor's popup menus; made and dropped with the one above. */
    vesk::MenuTipWindow* getMenuTipWindow() const noexcept { return menuTipWindow.get(); }
    int getTickCount() const noexcept { return tickCount; }

    /** Pushes the preset name and source, undo and redo, the slot and the update badge into the top bar. */
    void refreshTopBar();
    /** The update badge: the update alert while an update is offered, else nothing. */
    void badgeClicked();
    /** The editor's plain message box, titled with the product name, centred on component; then (may be empty)
        runs once it is dismissed. */
    void showMessage (juce::Component* component, const juce::String& text, std::function<void()> then = {});

    vesk::online::EditorLink& getLink() noexcept { return link; }

    juce::PopupMenu buildMainMenu();
    /** The MENU key: the main menu below that key, in the editor's menu look. */
    void showMainMenu();
    /** Presets or their lists changed: an open preset browser re-reads its list. */
    void refreshBrowser();

    /** The preset browser over the faceplate, or closes it; an open browser is left as it is. */
    void showPresetBrowser (bool show);
    /** The quick start panel over the faceplate, or closes it; an open panel is left as it is. */
    void showQuickStart (bool show);
    /** The about card over the faceplate, unless it is open already. */
    void showAbout();
    /** The user manual, from the main menu and the about card; when nothing can show it, a message says where it is. */
    void openManual();
    /** Removes the open overlay with its content and drops the about card's pending update reply. */
    void closeOverlay();
    /** Runs action after the current event, when the editor still exists: content never dies in its own handler. */
    void closeLater (std::function<void (QuarelEditor&)> action);

    /** The scale an overlay's content of that size is shown at: it fits the view's margins, at most 0.8228571. */
    static float overlayScale (juce::Point<int> size);

    vesk::GlassOverlay* getOverlay() const noexcept { return overlay.get(); }
    vesk::PresetBrowser* getBrowser() const noexcept { return browser; }
    vesk::AboutCard* getAboutCard() const noexcept { return aboutCard; }
    ostival::ui::QuickStartPanel* getQuickStart() const noexcept { return quickStart; }

    /** "Load preset file...": the system's file dialog, then loadChosenPresetFile. */
    void loadPresetFile();
    /** "Save preset file...": the system's file dialog, then saveChosenPresetFile. */
    void savePresetFile();
    /** The load dialog's completion; an empty file (cancelled) does nothing. */
    void loadChosenPresetFile (const juce::File& file);
    /** The save dialog's completion: a file saved under an added ".quarel" that exists is replaced only when the user agrees. */
    void saveChosenPresetFile (const juce::File& file);
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    /** SAVE: the current user preset takes the current values and keeps its description; any other preset,
        or one whose file can't be read, goes to Save as. */
    void quickSavePreset();
    /** SAVE AS: the preset plate over the view, proposing the current preset's name and description. */
    void showSaveAs();
    /** The plate for a user preset's category, tags and description; the preset keeps its name. */
    void showEditMeta (const juce::String& name);
    /** One-shot receiver of the next update-check report (the about card's check); dropped with its card. */
    std::function<void (const juce::String&)> updateReply;

    bool keyPressed (const juce::KeyPress& key) override;

    /** Exactly one path, of an audio file a reference can be learnt from. */
    static bool isAudioDrop (const juce::StringArray& paths);
    bool isInterestedInFileDrag (const juce::StringArray& paths) override;
    /** Hands the dropped file to the processor, which learns it as the match reference; returns at once. */
    void filesDropped (const juce::StringArray& paths, int x, int y) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** The scaled container of the top bar and the faceplate panel. */
    class View : public juce::Component
    {
    public:
        View() { setOpaque (true); }
        void paint (juce::Graphics& g) override;
    };

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void wireTopBar();
    void wireLink();
    void copySlotToOther();
    void writePresetFile (const juce::File& file);
    void saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                     const juce::String& description, bool overwrite);
    /** The "Save preset" plate holding values: the proposal, or what the user typed before a refusal. */
    void showSavePlate (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                        const juce::String& description);
    /** Shows why a dropped file was refused, when that waits to be shown (the refusal may have come while
        no window was open, or its message closed unread with the last window). */
    void showReferenceRefusal();
    void applyViewScale (float s);
    /** Shows content at its own size over the whole view, in place of any open overlay. */
    void openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> size);
    void postFirstQuickStart();
    void dropTooltipWindows();

    QuarelProcessor& processor;
    vesk::MenuLook menuLook;
    vesk::TooltipLook tooltipLook;
    View view;
    vesk::TopBar topBar { "QUAREL EQ" };
    ostival::ui::QuarelPanel panel;
    vesk::online::EditorLink link;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<vesk::MenuTipWindow> menuTipWindow;
    std::unique_ptr<vesk::GlassOverlay> overlay;
    // The open overlay's content, owned by it; at most one is set.
    vesk::PresetBrowser* browser = nullptr;
    vesk::AboutCard* aboutCard = nullptr;
    ostival::ui::QuickStartPanel* quickStart = nullptr;
    juce::StringArray unreadRefusals;   // shown in a message whose OK is not yet pressed, oldest first
    float scale = 1.0f;
    bool applyingScale = false;
    bool scalePosted = false;
    int tickCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarelEditor)
};

/** A call that runs action on the editor, or does nothing once the editor is gone. Menus bind their rows with it. */
std::function<void()> act (QuarelEditor& editor, std::function<void (QuarelEditor&)> action);

/** The per-user setting "tooltips" (on by default). */
bool tooltipsEnabled();
