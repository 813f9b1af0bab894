/*
 * Fills the control menu in a fixed order: value rows chosen by the parameter's concrete type, a
 * separator, MIDI learn rows that read the platform's MIDI learn state for this ID, then the help
 * line if controlHelp has one. hasRows lets a caller tell a menu with real rows from one holding
 * only separators.
 */
#include "ControlMenu.h"

#include "ControlHelp.h"
#include "GestureAction.h"
#include "QuarelEditor.h"
#include "processor/QuarelProcessor.h"
#include "vesk/ui/MenuItems.h"

namespace
{
void addValueRows (juce::PopupMenu& menu, QuarelEditor& editor, juce::RangedAudioParameter& parameter, const juce::String& id)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // The current choice index comes from the normalised value mapped back to the choice range
        // and rounded.
        const auto current = juce::roundToInt (choice->convertFrom0to1 (parameter.getValue()));
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            // Index i is snapped to a legal value and normalised again; with three choices, index
            // 1 gives 0.5.
            const auto target = choice->convertTo0to1 (choice->getNormalisableRange().snapToLegalValue ((float) i));
            menu.addItem (vesk::makeItem (choice->choices[i], {}, setInGesture (parameter, target), true, i == current));
        }
        return;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        // A bool parameter counts as on above 0.5, so exactly one of the two rows is ticked.
        const auto on = parameter.getValue() > 0.5f;
        menu.addItem (vesk::makeItem ("Off", {}, setInGesture (parameter, 0.0f), true, ! on));
        menu.addItem (vesk::makeItem ("On", {}, setInGesture (parameter, 1.0f), true, on));
        return;
    }

    // Any other parameter type gets the default value, shown as text up to 24 characters, and a
    // row that opens the panel's value editor.
    const auto fallback = parameter.getDefaultValue();
    menu.addItem (vesk::makeItem ("Default (" + parameter.getText (fallback, 24) + ")", "Dbl-click", setInGesture (parameter, fallback)));
    menu.addItem (vesk::makeItem (juce::String::fromUTF8 ("Type a value\xe2\x80\xa6"), {},
                                  act (editor, [id] (QuarelEditor& e) { e.getPanel().showValueEditor (id); })));
}

void addMidiRows (juce::PopupMenu& menu, QuarelEditor& editor, const juce::String& id)
{
    auto& midi = editor.getProcessor().getPlatform().midiLearn;
    const auto cc = midi.ccFor (id);

    // While this ID is the learn target the row cancels learning; otherwise it starts learning and
    // names the current CC when one is mapped.
    if (midi.learnTargetId() == id)
        menu.addItem (vesk::makeItem ("Cancel MIDI learn", {}, act (editor, [] (QuarelEditor& e)
        { e.getProcessor().getPlatform().midiLearn.cancelLearn(); })));
    else
        menu.addItem (vesk::makeItem (cc < 0 ? juce::String ("MIDI learn") : "MIDI learn (now CC " + juce::String (cc) + ")", {},
                                      act (editor, [id] (QuarelEditor& e) { e.getProcessor().getPlatform().midiLearn.startLearn (id); })));

    // ccFor returns a negative value when the ID has no mapping, so the clear row appears only for
    // a mapped control.
    if (cc >= 0)
        menu.addItem (vesk::makeItem ("Clear MIDI (CC " + juce::String (cc) + ")", {},
                                      act (editor, [id] (QuarelEditor& e) { e.getProcessor().getPlatform().midiLearn.clearMapping (id); })));
}
}

juce::PopupMenu buildControlMenu (QuarelEditor& editor, const juce::String& id)
{
    juce::PopupMenu menu;
    auto* parameter = editor.getProcessor().parameters.getParameter (id);
    // An unknown ID returns an empty menu, for which hasRows is false.
    if (parameter == nullptr)
        return menu;

    menu.addItem (vesk::makeHeader (parameter->getName (40)));
    addValueRows (menu, editor, *parameter, id);
    menu.addSeparator();
    addMidiRows (menu, editor, id);

    // The help section with its separator is added only when a help line exists for the ID.
    if (const auto help = controlHelp (id); help.isNotEmpty())
    {
        menu.addSeparator();
        menu.addItem (vesk::makeNote (help));
    }
    return menu;
}

bool hasRows (const juce::PopupMenu& menu)
{
    // Stops at the first item that is not a separator; an empty menu returns false.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}
