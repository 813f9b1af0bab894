#pragma once

#include "GuiRig.h"
#include "vesk/ui/Launcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Records what the kit hands to the desktop while it lives; nothing is launched. */
struct LaunchRecorder
{
    LaunchRecorder()
    {
        vesk::Launcher::setHandler ([this] (const vesk::Launcher::Request& r)
        {
            requests.push_back (r);
            return true;
        });
    }
    ~LaunchRecorder() { vesk::Launcher::setHandler (refuseAll); }

    static bool refuseAll (const vesk::Launcher::Request&) { return false; }

    std::vector<vesk::Launcher::Request> requests;
};

/** A mouse event at pos on component, left button or right button. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> pos, bool right = false, bool dragged = false)
{
    const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (mods), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, dragged };
}

/** Runs the message loop until the component is deleted, as JUCE deletes a dismissed alert once its modal
    callback has run; false when it is still there after timeoutMs. */
inline bool pumpUntilDeleted (juce::Component::SafePointer<juce::Component> component, int timeoutMs = 10000)
{
    return GuiRig::pumpUntil ([&] { return component == nullptr; }, timeoutMs);
}

/** Answers an alert with a key, as a user does, and waits until JUCE deleted it once its callback ran;
    false when it is still there after timeoutMs. */
inline bool answerAlert (juce::AlertWindow& alert, int keyCode, int timeoutMs = 10000)
{
    const juce::Component::SafePointer<juce::Component> shown (&alert);
    static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (keyCode));
    return pumpUntilDeleted (shown, timeoutMs);
}

/** The component now modal, as an alert window, or null. */
inline juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** The texts of an alert's buttons in order. */
inline juce::StringArray alertButtons (juce::AlertWindow& window)
{
    juce::StringArray texts;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

/** Whether two images of one size hold the same pixels. */
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** A character that no installed font has: every face draws it as its box. */
constexpr juce::juce_wchar noFontHasIt = 0x10fffd;

/** The outline font draws for c, at the origin. */
inline juce::String outlineOf (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.toString();
}

/** The letters of text that font draws as the box it draws for a character that no installed font has. */
inline juce::String boxedLetters (const juce::Font& font, const juce::String& text)
{
    const auto box = outlineOf (font, noFontHasIt);
    juce::String boxed;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); outlineOf (font, c) == box)
            boxed += juce::String::charToString (c);
    return boxed;
}
