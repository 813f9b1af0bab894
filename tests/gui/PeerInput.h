#pragma once

#include "GuiRig.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Input as the window system delivers it: through the component's peer, so JUCE's own focus moves,
    mouse routing and key walk up the parents all happen. The message loop runs after each event, as
    TextEditor reports to its listeners through posted messages.
*/
namespace peerinput
{
inline juce::Point<float> onPeer (juce::Component& c, juce::Point<float> local)
{
    auto* peer = c.getPeer();
    return peer->globalToLocal (c.localPointToGlobal (local));
}

inline void mouse (juce::Component& c, juce::Point<float> peerPos, juce::ModifierKeys buttons,
                   juce::int64 time = juce::Time::currentTimeMillis())
{
    c.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPos, buttons,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

/** Puts the display's own pointer where the input goes, as a user's hand would. JUCE asks the display where the
    pointer is (a button's "is the mouse over me" does), and the display reports the pointer's moves and its button
    state as events of its own: left elsewhere, either can turn a press into a drag away or a release, and the click
    is dropped. Asking for the position after the move waits for the display to have made it; the events the move
    causes are then handled before any press begins. */
inline void pointerTo (juce::Component& c, juce::Point<float> local)
{
    const auto target = c.localPointToGlobal (local).roundToInt();
    juce::Desktop::setMousePosition (target);
    for (int tries = 0; tries < 50 && juce::Desktop::getMousePosition() != target; ++tries)
        GuiRig::pump (5);
    GuiRig::pump (10);
}

/** Runs what is already queued before a press begins, as the window system delivers a real press after it. A pointer
    update still queued (a component moved or shown asks for one) would otherwise run while the button is held and
    reach it as a drag to where the display's own pointer is, far from the press: JUCE then drops the click. */
inline void beforePress (juce::Component& c, juce::Point<float> local)
{
    pointerTo (c, local);
    GuiRig::runPosted();
}

/** Two clicks 60 ms apart by their event times, however slowly the machine delivers them. */
inline void doubleClick (juce::Component& c, juce::Point<float> local)
{
    const auto pos = onPeer (c, local);
    const auto t = juce::Time::currentTimeMillis();
    for (const auto offset : { 0, 60 })
    {
        beforePress (c, local);
        mouse (c, pos, juce::ModifierKeys::leftButtonModifier, t + offset);
        GuiRig::pump (10);
        mouse (c, pos, {}, t + offset + 10);
        GuiRig::pump (10);
    }
    GuiRig::pump (30);
}

/** A left-button press and release at a point in c's own coordinates. The release carries its own event time,
    10 ms after the press: a press held longer than 300 ms counts as a drag, however slowly the machine runs. */
inline void press (juce::Component& c, juce::Point<float> local, int settleMs = 30)
{
    beforePress (c, local);
    const auto pos = onPeer (c, local);
    auto* peer = c.getPeer();
    const auto t = juce::Time::currentTimeMillis();
    mouse (c, pos, {}, t);
    mouse (c, pos, juce::ModifierKeys::leftButtonModifier, t);
    GuiRig::pump (10);
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 10);
    GuiRig::pump (settleMs);
}

/** The pointer moved to a point in c's own coordinates, no button held. */
inline void hover (juce::Component& c, juce::Point<float> local)
{
    pointerTo (c, local);
    mouse (c, onPeer (c, local), {});
    GuiRig::pump (20);
}

/** A key sent to whatever holds the keyboard focus in c's window; returns whether anything used it. */
inline bool key (juce::Component& c, const juce::KeyPress& k, int settleMs = 30)
{
    const bool used = c.getPeer()->handleKeyPress (k);
    GuiRig::pump (settleMs);
    return used;
}

inline void type (juce::Component& c, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto ch = p.getAndAdvance();
        c.getPeer()->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
        GuiRig::pump (5);
    }
    GuiRig::pump (30);
}
}
