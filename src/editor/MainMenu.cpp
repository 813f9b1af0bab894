/*
 * Builds the MENU key's popup from section helpers that append rows to one juce::PopupMenu in a
 * fixed order, with a separator between sections. Each row carries its own action, optional
 * right-hand text, tick and tooltip, all read when the menu is built. Actions that need the editor
 * go through act(), so a click that arrives after the editor is gone does nothing. Parameter rows
 * change their value inside one host gesture through setInGesture. Setting rows read and write
 * per-user settings through vesk::settings. mainMenuOptions then places the finished menu under
 * the MENU key, inside the editor's bounds.
 */
#include "MainMenu.h"

#include "ControlHelp.h"
#include "GestureAction.h"
#include "QuarelEditor.h"
#include "UiScale.h"
#include "ostival/Diagnostics.h"
#include "ostival/ui/AboutInformation.h"
#include "presets/PresetFolder.h"
#include "processor/QuarelProcessor.h"
#include "vesk/log/LogFile.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/Dialogs.h"
#include "vesk/ui/Launcher.h"
#include "vesk/ui/MenuItems.h"

namespace
{
namespace keys = vesk::settings::keys;

// Scale factors offered under "UI size", where 1.0 is 100 %; percent() prints 0.75 as "75 %".
constexpr float interfaceSizes[] = { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
// Plain values in the parameter's own units. addValueRow snaps each one to the parameter's range
// and converts it to 0..1 before using it.
constexpr float mixValues[] = { 100.0f, 80.0f, 60.0f, 50.0f, 40.0f, 20.0f };
constexpr float matchAmountValues[] = { 100.0f, 75.0f, 50.0f, 25.0f };
// Most characters asked of getName for parameter names in the MIDI rows.
constexpr int nameLength = 32;

const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// Tooltip texts are written as UTF-8 byte literals; fromUTF8 decodes their non-ASCII bytes as
// UTF-8 instead of in the compiler's narrow character set.
juce::String help (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Reads the stored value on every call, so the flip is based on what was last written, not on the
// tick shown when the menu was built.
void toggleSetting (const char* key)
{
    vesk::settings::write (key, ! vesk::settings::readBool (key));
}

// A scale of 1.25 gives roundToInt(125.0) = 125, so the text is "125 %".
juce::String percent (float s) { return juce::String (juce::roundToInt (s * 100.0f)) + " %"; }

void addPresetRows (juce::PopupMenu& menu, QuarelEditor& editor)
{
    // The update row appears only while the checker reports an update; its action opens the same
    // alert as the top bar's badge.
    auto& checker = editor.getLink().getChecker();
    if (checker.hasUpdate())
        menu.addItem (vesk::withTip (vesk::makeItem ("Update available: " + checker.info().latest + ellipsis, {},
                                                     act (editor, [] (QuarelEditor& e) { e.badgeClicked(); })),
                                     help ("UPDATE \xc2\xb7 what is new, and the download link")));

    // The "Init preset" action calls loadFactoryPreset with index 0, the same call as the top
    // bar's INIT key.
    auto& platform = editor.getProcessor().getPlatform();
    menu.addItem (vesk::withTip (vesk::makeItem ("Init preset", {}, [&platform] { platform.loadFactoryPreset (0, false); }),
                                 help ("INIT \xc2\xb7 every musical control back to its default (the session settings stay)")));
    menu.addItem (vesk::withTip (vesk::makeItem ("Load preset file" + ellipsis, {}, act (editor, [] (QuarelEditor& e) { e.loadPresetFile(); })),
                                 help ("LOAD FILE \xc2\xb7 opens a .quarel preset file from anywhere")));
    menu.addItem (vesk::withTip (vesk::makeItem ("Save preset file" + ellipsis, {}, act (editor, [] (QuarelEditor& e) { e.savePresetFile(); })),
                                 help ("SAVE FILE \xc2\xb7 saves the current settings as a .quarel file to share")));
    menu.addItem (vesk::withTip (vesk::makeItem ("Open presets folder", {}, [] { openFolder (ostival::presets::presetsFolder()); }),
                                 help ("PRESETS FOLDER \xc2\xb7 opens the folder with your user presets")));
    // The tick shows the setting as it was when the menu was built. The action flips it and
    // refreshes the browser, so hidden factory presets appear or vanish at once.
    menu.addItem (vesk::withTip (vesk::makeItem ("Show hidden presets", vesk::onOff (vesk::settings::readBool (keys::showHiddenPresets)),
                                                 act (editor, [] (QuarelEditor& e)
                                                 {
                                                     toggleSetting (keys::showHiddenPresets);
                                                     e.refreshBrowser();
                                                 })),
                                 help ("HIDDEN PRESETS \xc2\xb7 show the factory presets you hid (right-click a preset > Hide)")));
    // Needs no editor, so it is not wrapped in act(). The browser reads keepPresetListOpen()
    // whenever it needs the value.
    menu.addItem (vesk::withTip (vesk::makeItem ("Keep preset list open", vesk::onOff (keepPresetListOpen()),
                                                 [] { setKeepPresetListOpen (! keepPresetListOpen()); }),
                                 help ("KEEP OPEN \xc2\xb7 on: a click in the preset list loads the preset and the list stays open (audition); "
                                       "off: a click loads it and closes the list")));
}

void addInterfaceRows (juce::PopupMenu& menu, QuarelEditor& editor)
{
    // A row is ticked when it lies within 0.001 of the current scale. The corner grip can leave a
    // free scale such as 1.1, and then no row is ticked.
    const auto current = editor.getUiScale();
    juce::PopupMenu sizes;
    for (const auto s : interfaceSizes)
        sizes.addItem (vesk::makeItem (percent (s), {}, act (editor, [s] (QuarelEditor& e)
        {
            // fitToDisplay is false, so the chosen size is applied without shrinking it to the
            // display. The scale the editor actually took is then read back and stored as the
            // persisted UI size.
            e.setUiScale (s, false);
            e.getProcessor().getPlatform().setUiSize (e.getUiScale());
        }), true, std::abs (s - current) < 0.001f));
    // The right-hand text is the current scale, which can be a free size that none of the rows
    // show.
    menu.addItem (vesk::withTip (vesk::makeSubMenu ("UI size", sizes, percent (current)),
                                 help ("UI SIZE \xc2\xb7 window size from 75 to 200 % (100 % by default); the corner grip resizes freely")));

    // The action flips the stored setting and then applies the stored value, so the editor follows
    // what was written.
    menu.addItem (vesk::withTip (vesk::makeItem ("Tooltips", vesk::onOff (tooltipsEnabled()), act (editor, [] (QuarelEditor& e)
                                 {
                                     toggleSetting (keys::tooltips);
                                     e.setTooltipsEnabled (tooltipsEnabled());
                                 })),
                                 help ("TOOLTIPS \xc2\xb7 show or hide these help balloons")));
}

void addChoiceRow (juce::PopupMenu& menu, QuarelProcessor& processor, const char* id, const char* label)
{
    // Ids that are missing or are not choice parameters add no row, so the SOUND section just
    // shrinks.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
    if (choice == nullptr)
        return;

    const auto current = choice->getIndex();
    // The default comes back as a normalised value; convertFrom0to1 and rounding turn it into the
    // choice index that gets the "default" label.
    const auto fallback = juce::roundToInt (choice->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (choice)->getDefaultValue()));
    juce::PopupMenu choices;
    for (int i = 0; i < choice->choices.size(); ++i)
    {
        // Each index is snapped and normalised. With 4 choices, index 2 maps to 2/3, which is what
        // setInGesture sends to the host.
        const auto target = choice->convertTo0to1 (choice->getNormalisableRange().snapToLegalValue ((float) i));
        choices.addItem (vesk::makeItem (choice->choices[i], i == fallback ? "default" : juce::String(),
                                         setInGesture (*choice, target), true, i == current));
    }
    menu.addItem (vesk::withTip (vesk::makeSubMenu (label, choices, choice->getCurrentChoiceName()), controlHelp (id)));
}

// Builds one submenu of preset values for a float parameter. The tick and the "default" mark
// compare normalised values within 0.0001, because a snapped float rarely matches exactly.
template <size_t n>
void addValueRow (juce::PopupMenu& menu, QuarelProcessor& processor, const char* id, const char* label, const float (&values)[n])
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto current = parameter->getValue();
    const auto fallback = parameter->getDefaultValue();
    juce::PopupMenu rows;
    for (const auto v : values)
    {
        // For a 0..100 range, a value of 50 becomes target 0.5. getText at that target gives the
        // row text in the parameter's own format.
        const auto target = range.convertTo0to1 (range.snapToLegalValue (v));
        rows.addItem (vesk::makeItem (parameter->getText (target, 24), std::abs (fallback - target) < 0.0001f ? "default" : juce::String(),
                                      setInGesture (*parameter, target), true, std::abs (current - target) < 0.0001f));
    }
    menu.addItem (vesk::withTip (vesk::makeSubMenu (label, rows, parameter->getCurrentValueAsText()), controlHelp (id)));
}

void addSwitchRow (juce::PopupMenu& menu, QuarelProcessor& processor, const char* id, const char* label)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    // A normalised value of 0.5 or more counts as on. The action writes the opposite end: 0 when
    // on, 1 when off.
    const auto on = parameter->getValue() >= 0.5f;
    menu.addItem (vesk::withTip (vesk::makeItem (label, vesk::onOff (on), setInGesture (*parameter, on ? 0.0f : 1.0f)), controlHelp (id)));
}

void addSoundRows (juce::PopupMenu& menu, QuarelProcessor& processor)
{
    menu.addItem (vesk::makeHeader ("SOUND"));
    // The rows appear in this order. An id the processor lacks is skipped by addChoiceRow.
    const struct { const char* id; const char* label; } choices[] = {
        { "os", "Oversampling" }, { "mode", "Channel" }, { "iron", "Iron" }, { "phase", "Phase" }, { "step", "Freq step" }, { "gainStep", "Gain step" },
    };
    for (const auto& c : choices)
        addChoiceRow (menu, processor, c.id, c.label);
    addValueRow (menu, processor, "mix", "Mix", mixValues);
    addValueRow (menu, processor, "matchAmt", "Match amount", matchAmountValues);
    addSwitchRow (menu, processor, "autoGain", "Auto gain");
    addSwitchRow (menu, processor, "trueGain", "True gain");
    addSwitchRow (menu, processor, "delta", "Delta");
}

juce::String parameterName (QuarelProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    // Falls back to the raw id when no parameter has it, for example a mapping kept for an id that
    // no longer exists.
    return parameter != nullptr ? parameter->getName (nameLength) : id;
}

void addMidiRows (juce::PopupMenu& menu, QuarelProcessor& processor)
{
    // The armed target and the mappings are read once, at build time. Every action below captures
    // the map by reference and acts on its state at click time.
    auto& map = processor.getPlatform().midiLearn;
    const auto armed = map.learnTargetId();
    const auto mappings = map.mappings();

    juce::PopupMenu learn;
    // Only automatable ranged parameters can be learned. A negative ccFor means no mapping, so
    // those rows have no right-hand text.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->isAutomatable())
        {
            const auto id = ranged->getParameterID();
            const auto cc = map.ccFor (id);
            learn.addItem (vesk::makeItem (ranged->getName (nameLength), cc >= 0 ? "CC " + juce::String (cc) : juce::String(),
                                           [&map, id] { map.startLearn (id); }, true, id == armed));
        }

    juce::PopupMenu sub;
    sub.addItem (vesk::withTip (vesk::makeSubMenu ("Learn", learn),
                                help ("LEARN \xc2\xb7 pick a control, then move a knob or fader on your MIDI controller")));
    // "Cancel learn" is offered only while a learn is armed; its right-hand text names the armed
    // control.
    if (armed.isNotEmpty())
        sub.addItem (vesk::makeItem ("Cancel learn", parameterName (processor, armed), [&map] { map.cancelLearn(); }));
    sub.addSeparator();
    // A disabled placeholder row keeps the section readable when nothing is mapped.
    if (mappings.empty())
        sub.addItem (vesk::makeItem ("No mappings yet", "Right-click a control", {}, false));
    // Each Forget row captures its parameter id by value, so it clears that mapping even if the
    // list changes before the click.
    for (const auto& m : mappings)
        sub.addItem (vesk::withTip (vesk::makeItem ("Forget CC " + juce::String (m.cc) + "  " + parameterName (processor, m.paramId), {},
                                                    [&map, id = m.paramId] { map.clearMapping (id); }),
                                    help ("FORGET \xc2\xb7 removes this controller from the control")));
    sub.addSeparator();
    // The last argument enables the row, so "Clear all" is greyed out when there are no mappings.
    sub.addItem (vesk::makeItem ("Clear all", {}, [&map] { map.clearAll(); }, ! mappings.empty()));

    // The right-hand text is the mapping count, for example "3 CC" for three mappings, and is
    // empty when there are none.
    menu.addItem (vesk::withTip (vesk::makeSubMenu ("MIDI learn", sub, mappings.empty() ? juce::String() : juce::String ((int) mappings.size()) + " CC"),
                                 help ("MIDI \xc2\xb7 learn a controller for a control, forget one, or clear them all (right-click a control too)")));
}

void addUpdateRows (juce::PopupMenu& menu, QuarelEditor& editor)
{
    using vesk::online::UpdateChecker;
    // The check-for-updates flag is read and written through UpdateChecker's static accessors, so
    // no editor is needed. "Check now" goes through the editor's link.
    menu.addItem (vesk::withTip (vesk::makeItem ("Check for updates", vesk::onOff (UpdateChecker::checkForUpdates()),
                                                 [] { UpdateChecker::setCheckForUpdates (! UpdateChecker::checkForUpdates()); }),
                                 help ("UPDATES \xc2\xb7 once a day at most, when the plug-in opens; a plain request, no personal data")));
    menu.addItem (vesk::withTip (vesk::makeItem ("Check now", {}, act (editor, [] (QuarelEditor& e) { e.getLink().checkNowFromUser(); })),
                                 help ("CHECK NOW \xc2\xb7 look for a newer version right away")));
}

void addHelpRows (juce::PopupMenu& menu, QuarelEditor& editor)
{
    auto& processor = editor.getProcessor();
    menu.addItem (vesk::withTip (vesk::makeItem ("User manual", {}, act (editor, [] (QuarelEditor& e) { e.openManual(); })),
                                 help ("MANUAL \xc2\xb7 opens the PDF user manual")));
    // The diagnostics text is built when the row is clicked, not when the menu is built, so it
    // reflects the state at that moment.
    menu.addItem (vesk::withTip (vesk::makeItem ("Copy system info", {}, [&processor]
                                 { juce::SystemClipboard::copyTextToClipboard (ostival::diagnosticsText (processor)); }),
                                 help ("SYSTEM INFO \xc2\xb7 copies version, format, host, OS, sample rate, buffer and latency for support (no personal data)")));
    menu.addItem (vesk::withTip (vesk::makeItem ("Open log folder", {}, [] { openFolder (vesk::log::folder()); }),
                                 help ("LOG FOLDER \xc2\xb7 quarel.log: what the plug-in did (load, sample rate, errors); attach it to a support e-mail")));
    menu.addItem (vesk::withTip (vesk::makeItem ("About QUAREL EQ", juce::String ("v") + QUAREL_VERSION_STRING,
                                                 act (editor, [] (QuarelEditor& e) { e.showAbout(); })),
                                 help ("ABOUT \xc2\xb7 version and build, the update state, credits and the user manual")));
}
}

bool keepPresetListOpen()
{
    // The setting is read on every call, so the menu tick and the browser both see the last value
    // written by setKeepPresetListOpen.
    return vesk::settings::readBool (keys::presetKeepOpen);
}

void setKeepPresetListOpen (bool keepOpen)
{
    vesk::settings::write (keys::presetKeepOpen, keepOpen);
}

void openFolder (const juce::File& folder)
{
    // An empty path is refused. createDirectory also succeeds for a folder that already exists,
    // and the isDirectory check rejects a path that names a file.
    if (folder.getFullPathName().isEmpty() || ! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return;
    vesk::Launcher::openFolder (folder);
}

juce::PopupMenu buildMainMenu (QuarelEditor& editor)
{
    // The sections that only touch parameters or MIDI learn take just the processor; the others
    // need the editor for its actions.
    juce::PopupMenu menu;
    addPresetRows (menu, editor);
    menu.addSeparator();
    addInterfaceRows (menu, editor);
    menu.addSeparator();
    addSoundRows (menu, editor.getProcessor());
    menu.addSeparator();
    addMidiRows (menu, editor.getProcessor());
    menu.addSeparator();
    addUpdateRows (menu, editor);
    menu.addSeparator();
    addHelpRows (menu, editor);
    return menu;
}

juce::PopupMenu::Options mainMenuOptions (QuarelEditor& editor, const juce::PopupMenu& menu, juce::LookAndFeel& look)
{
    // Computes where the menu will open. The menu's size is measured in screen pixels so it can be
    // clamped to the editor's screen bounds.
    auto& key = editor.getTopBar().menuKey();
    const auto keyArea = key.getScreenBounds();
    const auto room = editor.getScreenBounds();

    // The menu is drawn at the key's scale; its window size in screen units follows.
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&key);
    // The unscaled window size times the key's scale gives the final size in screen units. At a
    // scale of 1.5, a width of 300 becomes 450.
    const auto size = vesk::menuWindowSize (menu, look, mainMenuMinimumWidth).toFloat() * scale;
    const auto width = juce::roundToInt (size.x), height = juce::roundToInt (size.y);

    // With the editor spanning x 100..900, a key at x 800 and a 300 px menu: min(800, 600) = 600
    // and max(100, 600) = 600, so the menu is pulled left to end at 900.
    const auto x = juce::jmax (room.getX(), juce::jmin (keyArea.getX(), room.getRight() - width));
    // If the menu is taller than the room below the key, the top is lifted to room.getBottom() -
    // height. The outer jmax stops it at the editor's top.
    const auto top = juce::jmax (room.getY(), juce::jmin (keyArea.getBottom(), room.getBottom() - height));

    // JUCE drops a menu from the bottom of its target area, starting at the area's left edge.
    return juce::PopupMenu::Options()
        .withTargetComponent (&key)
        .withTargetScreenArea ({ x, top - 1, keyArea.getWidth(), 1 })
        .withMinimumWidth (mainMenuMinimumWidth);
}
