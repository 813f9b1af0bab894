/*
 * The plug-in's editor. A View child holds the top bar and the panel laid out at design size, and
 * it is scaled by an affine transform, so the editor's real size is the design size times the
 * scale. Scale changes come from the menu, from a stored size fitted to the display, or from the
 * user's drag; resized() tells these apart with the applyingScale flag and stores only the user's
 * drag. The editor listens to the platform, the undo manager, MIDI learn and the match reference,
 * and it also refreshes the top bar every few timer ticks. File choosers, meta plates, dialogs and
 * posted messages reach back through SafePointer or act(), so a callback that arrives after the
 * editor is closed is skipped. The destructor undoes the constructor's set-up in reverse order.
 */
#include "QuarelEditor.h"

#include "ControlHelp.h"
#include "ControlMenu.h"
#include "MainMenu.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetNames.h"
#include "UiScale.h"
#include "processor/MatchReferenceFile.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/Dialogs.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/ui/PresetMetaPlate.h"

namespace
{
// Measured in design units; the panel takes the remaining design height below the top bar.
constexpr int topBarHeight = 40;
// About 30 ticks a second. With ticksPerTopBarRefresh = 8, the top bar is refreshed about every
// 264 ms.
constexpr int timerIntervalMs = 33;
constexpr int tooltipDelayMs = 700;
constexpr int ticksPerTopBarRefresh = 8;
// Used as the title of every notice and inside the "not a preset file" message.
const juce::String productName { "QUAREL EQ" };

const juce::String presetFileFilter { "*.quarel" };
const juce::String folderNotWritable { "The preset could not be saved: the presets folder is not writable." };
const juce::String diskFull { "The preset could not be saved: the disk is full." };
// The plate is drawn larger than the faceplate's units, so its fields read like the browser's.
constexpr float plateScale = 11.0f / 9.0f;

// "User" is listed first, then the factory categories. Tags typed into the plate are split with
// the same parser the presets use.
vesk::PresetMetaPlate::Options plateOptions()
{
    vesk::PresetMetaPlate::Options options;
    options.categories.add ("User");
    options.categories.addArray (ostival::presets::factoryCategories());
    options.tagParser = [] (const juce::String& text) { return ostival::presets::splitTags (text); };
    options.knownTags = ostival::presets::factoryTags();
    return options;
}

/** Where the preset file dialogs start: the presets folder when it exists, else the documents folder. */
juce::File presetDialogFolder()
{
    const auto folder = ostival::presets::presetsFolder();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        return folder;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

// A source not listed here is shown as FACTORY.
juce::String sourceTag (ostival::PresetSource source)
{
    switch (source)
    {
        case ostival::PresetSource::user: return "USER";
        case ostival::PresetSource::file: return "FILE";
        case ostival::PresetSource::factory:
        default: return "FACTORY";
    }
}

/** Sets a flag for a scope and restores its previous value. */
struct ScopedFlag
{
    // Keeps the earlier value, so nested scopes restore correctly: a flag that is already true
    // stays true when the inner scope ends.
    explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    bool& flag;
    const bool previous;
};
}

// Used for menu rows, dialog answers and posted messages. The editor is checked when the action
// runs, not when it is created.
std::function<void()> act (QuarelEditor& editor, std::function<void (QuarelEditor&)> action)
{
    return [safe = juce::Component::SafePointer<QuarelEditor> (&editor), action = std::move (action)]
    {
        if (auto* e = safe.getComponent())
            action (*e);
    };
}

bool tooltipsEnabled()
{
    // Read from settings on every call, so the editor and the menu tick follow the last write.
    return vesk::settings::readBool (vesk::settings::keys::tooltips);
}

QuarelEditor::QuarelEditor (QuarelProcessor& p, vesk::online::UpdateChecker& checker)
    : juce::AudioProcessorEditor (p),
      processor (p),
      panel (p, [] (const juce::String& key) { return controlHelp (key); }),
      link (checker)
{
    vesk::setAccentColour (juce::Colour (0xffd6a445));
    vesk::setGlassOpacity (0.86f);

    // Also set as the default look-and-feel, so menus and alerts that have no parent in the editor
    // still use it. The destructor clears the default only if it is still this one.
    setLookAndFeel (&menuLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);

    // Creates the tooltip windows straight away when the stored setting is on.
    setTooltipsEnabled (tooltipsEnabled());

    panel.onControlMenu = [this] (const juce::String& id) { showControlMenu (id); };
    panel.onLogoClick = [this] { showQuickStart (true); };
    wireTopBar();
    wireLink();

    view.addAndMakeVisible (topBar);
    view.addAndMakeVisible (panel);
    addAndMakeVisible (view);

    setWantsKeyboardFocus (true);
    setResizable (true, true);
    layoutChildren();
    // Runs after layoutChildren, because resize limits and aspect ratio must exist before
    // setBounds. While the editor is not yet showing, fitting uses the primary display.
    setUiScale (processor.getPlatform().uiSize(), true);

    auto& platform = processor.getPlatform();
    // Each listener added here is removed in the destructor before its members go.
    platform.changes.addChangeListener (this);
    processor.undoManager.addChangeListener (this);
    platform.midiLearn.changes.addChangeListener (this);
    processor.getMatchControl().referenceChanges.addChangeListener (this);
    refreshTopBar();
    refreshMidiLearn();
    // Started after wireLink, so the link's callbacks are in place before it can report anything.
    link.start();

    startTimer (timerIntervalMs);
    postFirstQuickStart();
    // A refusal left from an earlier window is shown only after construction has finished. act()
    // skips it if the editor is already gone by then.
    juce::MessageManager::callAsync (act (*this, [] (QuarelEditor& e) { e.showReferenceRefusal(); }));
}

QuarelEditor::~QuarelEditor()
{
    // Messages and questions go with the window, unanswered; a refusal nobody read waits for the next window.
    vesk::closeAlertsOver (*this);
    // Refusals whose OK was never pressed are joined with newlines and handed back to the match
    // control for the next window.
    if (! unreadRefusals.isEmpty())
        processor.getMatchControl().giveBackRefusal (unreadRefusals.joinIntoString ("\n"));

    // The timer and listeners stop before members are destroyed, so no callback reaches a
    // half-destroyed editor.
    stopTimer();
    closeOverlay();
    processor.getMatchControl().referenceChanges.removeChangeListener (this);
    auto& platform = processor.getPlatform();
    platform.midiLearn.changes.removeChangeListener (this);
    processor.undoManager.removeChangeListener (this);
    platform.changes.removeChangeListener (this);
    processor.clearAuditions();

    // The tooltip windows drop the editor-owned look-and-feel before they are destroyed.
    dropTooltipWindows();

    // Another editor may have set its own default since then; the default is left alone in that
    // case.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &menuLook)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Children are placed at design size, and the View's transform does all the scaling. Resize limits
// span the design size times uiScale::minimum up to times uiScale::maximum.
void QuarelEditor::layoutChildren()
{
    view.setBounds (0, 0, uiScale::designWidth, uiScale::designHeight);
    topBar.setBounds (0, 0, uiScale::designWidth, topBarHeight);
    panel.setBounds (0, topBarHeight, uiScale::designWidth, uiScale::designHeight - topBarHeight);

    // JUCE resizes the editor to the new limits at once; that is no size the user chose.
    const ScopedFlag applying (applyingScale);
    setResizeLimits (juce::roundToInt (uiScale::designWidth * uiScale::minimum),
                     juce::roundToInt (uiScale::designHeight * uiScale::minimum),
                     juce::roundToInt (uiScale::designWidth * uiScale::maximum),
                     juce::roundToInt (uiScale::designHeight * uiScale::maximum));
    // With a fixed aspect ratio, the width alone fixes the scale that resized() derives.
    getConstrainer()->setFixedAspectRatio ((double) uiScale::designWidth / uiScale::designHeight);
}

void QuarelEditor::setUiScale (float requested, bool fitToDisplay)
{
    // The stored or requested size is first normalised by uiScale::fromStoredSize.
    auto s = uiScale::fromStoredSize (requested);

    // Fitting applies only to sizes above 1. It uses the display under the editor when the editor
    // is showing, else the primary display.
    if (fitToDisplay && s > 1.0f)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
        s = uiScale::fitToDisplay (s, display != nullptr ? std::optional (display->userArea) : std::nullopt);
    }

    // The scale is recorded before setBounds, so resized() sees a matching scale. The ScopedFlag
    // also keeps that resize from being stored as a user size.
    scale = s;
    applyViewScale (s);

    {
        const ScopedFlag applying (applyingScale);
        setBounds (getX(), getY(), juce::roundToInt (uiScale::designWidth * s), juce::roundToInt (uiScale::designHeight * s));
    }
    view.repaint();
}

void QuarelEditor::applyViewScale (float s)
{
    view.setTransform (juce::AffineTransform::scale (s));
}

void QuarelEditor::resized()
{
    const auto width = getWidth();
    // A zero width, as before the first layout, would give a zero scale, so it is ignored.
    if (width <= 0)
        return;

    // With a design width of 800, dragging the editor to 1000 wide gives s = 1.25.
    const auto s = (float) width / (float) uiScale::designWidth;
    applyViewScale (s);

    // Only a user resize that moves the scale by more than uiScale::tolerance is stored, which
    // keeps rounding jitter from setBounds out of the settings.
    if (! applyingScale && std::abs (s - scale) > uiScale::tolerance)
    {
        scale = s;
        processor.getPlatform().setUiSize (s);
    }
}

void QuarelEditor::parentHierarchyChanged()
{
    // Runs once, at the first moment the editor has a peer.
    if (scalePosted || getPeer() == nullptr)
        return;

    // The first moment the editor can see its display: a stored size too big for it is lowered there.
    scalePosted = true;
    // Posted so the window is fully attached and positioned before its display is looked up. The
    // current scale is re-applied with fitting on.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<QuarelEditor> (this)]
    {
        if (auto* editor = safe.getComponent(); editor != nullptr && editor->isShowing())
            editor->setUiScale (editor->scale, true);
    });
}

void QuarelEditor::paint (juce::Graphics& g)
{
    g.fillAll (menuLook.findColour (juce::ResizableWindow::backgroundColourId));
}

void QuarelEditor::View::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void QuarelEditor::setTooltipsEnabled (bool enabled)
{
    // The presence of the editor's tooltip window is the on state, so a repeated call with the
    // same value does nothing.
    if (enabled == (tooltipWindow != nullptr))
        return;

    if (! enabled)
    {
        dropTooltipWindows();
        return;
    }

    // Two windows share one delay: one for the editor's components and one for menu rows. Both use
    // tooltipLook and stay on top.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    menuTipWindow = std::make_unique<vesk::MenuTipWindow> (tooltipDelayMs);
    for (juce::TooltipWindow* window : { tooltipWindow.get(), static_cast<juce::TooltipWindow*> (menuTipWindow.get()) })
    {
        if (&window->getLookAndFeel() != &tooltipLook)
            window->setLookAndFeel (&tooltipLook);
        window->setAlwaysOnTop (true);
    }
}

void QuarelEditor::dropTooltipWindows()
{
    for (juce::TooltipWindow* window : { tooltipWindow.get(), static_cast<juce::TooltipWindow*> (menuTipWindow.get()) })
        if (window != nullptr)
            window->setLookAndFeel (nullptr);
    tooltipWindow.reset();
    menuTipWindow.reset();
}

// The top bar only raises callbacks. Preset stepping, undo, redo and slot choice go straight to
// the platform; the rest go through the editor.
void QuarelEditor::wireTopBar()
{
    auto& platform = processor.getPlatform();
    topBar.onPrev = [&platform] { platform.step (-1); };
    topBar.onNext = [&platform] { platform.step (1); };
    topBar.onInit = [&platform] { platform.loadFactoryPreset (0, false); };
    topBar.onSave = [this] { quickSavePreset(); };
    topBar.onSaveAs = [this] { showSaveAs(); };
    topBar.onUndo = [&platform] { platform.undo(); };
    topBar.onRedo = [&platform] { platform.redo(); };
    topBar.onSlot = [&platform] (int slot) { platform.selectSlot (slot); };
    topBar.onCopy = [this] { copySlotToOther(); };
    topBar.onBadge = [this] { badgeClicked(); };
    topBar.onMenu = [this] { showMainMenu(); };
    // The same key opens the browser when none exists and closes it otherwise.
    topBar.onPresets = [this] { showPresetBrowser (browser == nullptr); };
}

void QuarelEditor::wireLink()
{
    link.onRefresh = [this]
    {
        refreshTopBar();
        if (aboutCard != nullptr)
            aboutCard->refreshLines();
    };
    link.onShowUpdate = [this] (const vesk::online::UpdateInfo& info)
    {
        // updateReply is a one-shot hook: std::exchange clears it, so only the first result
        // reaches it. Later results fall back to the alert or a notice.
        if (auto reply = std::exchange (updateReply, nullptr))
            reply ("Version " + info.latest + " is available.");
        vesk::showUpdateAlert (this, &menuLook, info);
    };
    link.onMessage = [this] (const juce::String& text)
    {
        if (auto reply = std::exchange (updateReply, nullptr))
            reply (text);
        else
            showMessage (this, text);
    };
}

void QuarelEditor::copySlotToOther()
{
    processor.getPlatform().copySlotToOther();
    // The top bar shows feedback only after the copy has been made.
    topBar.showCopied();
}

void QuarelEditor::refreshTopBar()
{
    auto& platform = processor.getPlatform();
    topBar.setState (platform.presetName(), sourceTag (platform.presetSource()));
    // Undo and redo are enabled from the undo manager's state at this moment.
    topBar.setUndoRedo (processor.undoManager.canUndo(), processor.undoManager.canRedo());
    topBar.setSlot (platform.currentSlot(), platform.copyDirectionText());

    auto& checker = link.getChecker();
    // The badge text is built with the same call that badgeClicked uses, so the badge and its
    // click always agree.
    topBar.setBadge (vesk::online::EditorLink::badgeText (checker.hasUpdate(), checker.info().latest));
}

void QuarelEditor::refreshMidiLearn()
{
    const auto& map = processor.getPlatform().midiLearn;
    std::vector<ostival::ui::QuarelPanel::MidiMark> marks;
    for (const auto& mapping : map.mappings())
        marks.push_back ({ mapping.cc, mapping.paramId });
    panel.setMidiLearnState (map.learnTargetId(), std::move (marks));
}

void QuarelEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& platform = processor.getPlatform();
    // MIDI learn and reference changes have their own handlers. Every other source, such as the
    // platform or the undo manager, refreshes the top bar.
    if (source == &platform.midiLearn.changes)
    {
        refreshMidiLearn();
        return;
    }
    if (source == &processor.getMatchControl().referenceChanges)
    {
        showReferenceRefusal();
        return;
    }
    refreshTopBar();
    // The browser's current-preset mark follows a load made elsewhere.
    if (source == &platform.changes && browser != nullptr)
        browser->repaint();
}

void QuarelEditor::badgeClicked()
{
    // Only the badge of an offered update does something; its text is what the user saw.
    auto& checker = link.getChecker();
    const auto badge = vesk::online::EditorLink::badgeText (checker.hasUpdate(), checker.info().latest);
    // Any other badge text does nothing when clicked.
    if (badge.startsWith ("UPDATE"))
        vesk::showUpdateAlert (this, &menuLook, checker.info());
}

void QuarelEditor::showMessage (juce::Component* component, const juce::String& text, std::function<void()> then)
{
    // then runs when the notice is dismissed. saveAsWith uses it to bring the save plate back.
    vesk::showNotice (component, &menuLook, productName, text, std::move (then));
}

bool QuarelEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only Command shortcuts are handled. Returning false lets the host see every other key.
    if (! mods.isCommandDown())
        return false;

    const auto shift = mods.isShiftDown();
    auto& platform = processor.getPlatform();
    // The key code is upper-cased, so 'z' and 'Z' match. Cmd+Z undoes and Cmd+Shift+Z redoes;
    // Cmd+Y redoes, while Cmd+Shift+Y is passed on; only Cmd+Shift+C copies the slot.
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()))
    {
        case 'Z': shift ? platform.redo() : platform.undo(); return true;
        case 'Y': if (shift) return false; platform.redo(); return true;
        case 'C': if (! shift) return false; copySlotToOther(); return true;
        default: return false;
    }
}

juce::PopupMenu QuarelEditor::buildMainMenu()
{
    return ::buildMainMenu (*this);
}

void QuarelEditor::showMainMenu()
{
    // The menu is built fresh on each open, so every tick shows the current state.
    auto menu = buildMainMenu();
    menu.setLookAndFeel (&menuLook);
    menu.showMenuAsync (mainMenuOptions (*this, menu, menuLook));
}

void QuarelEditor::loadPresetFile()
{
    // The chooser is kept as a member, so it stays alive while its async dialog is open.
    fileChooser = std::make_unique<juce::FileChooser> ("Load preset file", presetDialogFolder(), presetFileFilter);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<QuarelEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safe.getComponent())
                                      editor->loadChosenPresetFile (chooser.getResult());
                              });
}

void QuarelEditor::loadChosenPresetFile (const juce::File& file)
{
    // An empty File is what a cancelled dialog returns.
    if (file == juce::File())
        return;
    if (! processor.getPlatform().loadPresetFile (file))
        showMessage (this, "This is not a " + productName + " preset file.");
}

void QuarelEditor::savePresetFile()
{
    // The dialog proposes the current preset name, made legal as a file name, with the .quarel
    // extension, inside the presets or documents folder.
    const auto proposed = presetDialogFolder().getChildFile (juce::File::createLegalFileName (processor.getPlatform().presetName()) + ".quarel");
    fileChooser = std::make_unique<juce::FileChooser> ("Save preset file", proposed, presetFileFilter);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe = juce::Component::SafePointer<QuarelEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safe.getComponent())
                                      editor->saveChosenPresetFile (chooser.getResult());
                              });
}

void QuarelEditor::saveChosenPresetFile (const juce::File& file)
{
    if (file == juce::File())
        return;

    // The dialog asked about the name as typed; the file written may be another one that exists.
    const auto target = ostival::Platform::presetFilePath (file);
    if (target != file && target.exists())
    {
        vesk::askYesNo (this, &menuLook, "Save preset file", "A preset file named \"" + target.getFileName() + "\" exists. Replace it?",
                        "REPLACE", "CANCEL", act (*this, [target] (QuarelEditor& e) { e.writePresetFile (target); }));
        return;
    }
    writePresetFile (file);
}

void QuarelEditor::writePresetFile (const juce::File& file)
{
    if (! processor.getPlatform().savePresetFile (file))
        showMessage (this, "The preset file could not be written.");
    // The browser is refreshed even when the write failed.
    refreshBrowser();
}

void QuarelEditor::quickSavePreset()
{
    // Written to the file the current user preset was read from, so a name that is no longer legal
    // never lands on another preset.
    switch (processor.getPlatform().resaveCurrentUserPreset())
    {
        // saved refreshes the browser, and noName falls back to Save As.
        case ostival::presets::SaveStatus::saved: refreshBrowser(); break;
        case ostival::presets::SaveStatus::noName: showSaveAs(); break;
        case ostival::presets::SaveStatus::notWritable: showMessage (this, folderNotWritable); break;
        case ostival::presets::SaveStatus::diskFull: showMessage (this, diskFull); break;
        case ostival::presets::SaveStatus::exists: break; // an overwrite is never refused for an existing file
    }
}

void QuarelEditor::showSaveAs()
{
    // The plate opens prefilled with the name and metadata of the current state.
    const auto proposal = processor.getPlatform().makePresetRecord();
    showSavePlate (proposal.name, proposal.meta.category, proposal.meta.tags, proposal.meta.description);
}

void QuarelEditor::showSavePlate (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                                  const juce::String& description)
{
    vesk::PresetMetaPlate::show (view, "Save preset", true, { name, category, tags, description },
                                 plateOptions(),
                                 [safe = juce::Component::SafePointer<QuarelEditor> (this)] (const vesk::PresetMetaPlate::Values& v)
                                 {
                                     if (auto* editor = safe.getComponent())
                                         editor->saveAsWith (v.name, v.category, v.tags, v.description, false);
                                 },
                                 plateScale);
}

void QuarelEditor::saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                               const juce::String& description, bool overwrite)
{
    // A refused save brings the plate back with everything typed, so nothing is lost to a name or a full disk.
    const auto typedAgain = act (*this, [name, category, tags, description] (QuarelEditor& e)
                                 { e.showSavePlate (name, category, tags, description); });

    // The first attempt never overwrites. If the name exists, the user is asked, and "REPLACE"
    // calls this method again with overwrite set to true.
    switch (processor.getPlatform().saveUserPreset (name, { category, tags, description }, overwrite))
    {
        case ostival::presets::SaveStatus::saved:
            refreshBrowser();
            break;
        case ostival::presets::SaveStatus::exists:
            vesk::askYesNo (this, &menuLook, "Save preset",
                            "A preset named \"" + ostival::presets::sanitisePresetName (name) + "\" exists. Replace it?",
                            "REPLACE", "CANCEL",
                            act (*this, [name, category, tags, description] (QuarelEditor& e)
                                 { e.saveAsWith (name, category, tags, description, true); }),
                            typedAgain);
            break;
        case ostival::presets::SaveStatus::noName:
            showMessage (this, "Please give the preset a name a file can have.", typedAgain);
            break;
        case ostival::presets::SaveStatus::diskFull:
            showMessage (this, diskFull, typedAgain);
            break;
        case ostival::presets::SaveStatus::notWritable:
        default:
            showMessage (this, folderNotWritable, typedAgain);
            break;
    }
}

void QuarelEditor::showEditMeta (const juce::String& name)
{
    // A user preset that is missing or unreadable opens no plate.
    const auto stored = ostival::presets::readPresetFile (ostival::presets::userPresetFile (name));
    if (! stored.has_value())
        return;

    // The name field is shown read-only; whatever it holds, the preset keeps its name.
    vesk::PresetMetaPlate::show (view, "Edit preset", false,
                                 { name, stored->meta.category, stored->meta.tags, stored->meta.description },
                                 plateOptions(),
                                 [safe = juce::Component::SafePointer<QuarelEditor> (this), name] (const vesk::PresetMetaPlate::Values& v)
                                 {
                                     if (auto* editor = safe.getComponent())
                                     {
                                         // Stays notWritable unless editUserPresetMeta reports
                                         // diskFull, so any other failure shows the folder
                                         // message.
                                         auto failure = ostival::presets::SaveStatus::notWritable;
                                         if (! editor->processor.getPlatform().editUserPresetMeta (name, { v.category, v.tags, v.description }, &failure))
                                             editor->showMessage (editor, failure == ostival::presets::SaveStatus::diskFull ? diskFull : folderNotWritable);
                                         // The browser is refreshed after every edit, whether it
                                         // succeeded or failed.
                                         editor->refreshBrowser();
                                     }
                                 },
                                 plateScale);
}

bool QuarelEditor::isAudioDrop (const juce::StringArray& paths)
{
    // Exactly one path is accepted; a drop of several files is refused as a whole.
    if (paths.size() != 1)
        return false;
    const juce::File file (paths[0]);
    // Accepts a file, not a folder, whose extension is in quarel::referenceFileExtensions.
    return ! file.isDirectory() && file.hasFileExtension (quarel::referenceFileExtensions);
}

bool QuarelEditor::isInterestedInFileDrag (const juce::StringArray& paths)
{
    return isAudioDrop (paths);
}

void QuarelEditor::filesDropped (const juce::StringArray& paths, int, int)
{
    // The dropped file is learned as the match reference only when it passes the same test as
    // isInterestedInFileDrag.
    if (isAudioDrop (paths))
        processor.getMatchControl().learnReferenceFile (juce::File (paths[0]));
}

void QuarelEditor::showReferenceRefusal()
{
    // takeRefusal hands over the pending text; an empty text means there is nothing to show.
    const auto refusal = processor.getMatchControl().takeRefusal();
    if (refusal.isEmpty())
        return;

    // Read once its OK is pressed.
    unreadRefusals.add (refusal);
    // The text stays in unreadRefusals until its OK is pressed. It is then removed by the index of
    // the first equal text, so two identical refusals clear one at a time.
    showMessage (this, refusal, act (*this, [refusal] (QuarelEditor& e) { e.unreadRefusals.remove (e.unreadRefusals.indexOf (refusal)); }));
}

void QuarelEditor::timerCallback()
{
    ++tickCount;
    // The armed control's learn mark pulses with the panel's own tick, which repaints that control alone.
    if (tickCount % ticksPerTopBarRefresh == 0)
        refreshTopBar();
}

juce::PopupMenu QuarelEditor::buildControlMenu (const juce::String& parameterId)
{
    return ::buildControlMenu (*this, parameterId);
}

void QuarelEditor::showControlMenu (const juce::String& parameterId)
{
    auto menu = buildControlMenu (parameterId);
    // A control that yields no rows opens no menu.
    if (! hasRows (menu))
        return;

    const auto mouse = juce::Desktop::getMousePosition();
    menu.setLookAndFeel (&menuLook);
    // A zero-size target area at the mouse position opens the menu where the click was.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withTargetScreenArea ({ mouse.x, mouse.y, 0, 0 }));
}
