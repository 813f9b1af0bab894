#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
/**
    The kit's alert window, without an icon, centred over the component it speaks for and drawn at the size of
    the interface that holds it (a ScaledInterface; JUCE's scale of the component where there is none). Its text is laid out as
    JUCE lays out an alert's, but no wider than that component's window allows (a share of its width) and with a
    word too long for a line broken across lines, so that a long file name never makes it wider than the window.
    Return presses only a button registered for it (never the lone button by default). Fields get no labels.
*/
class KitAlert : public juce::AlertWindow
{
public:
    /** parent: the component the alert speaks for (may be null: centred on the screen, bounded by it alone). */
    KitAlert (const juce::String& title, const juce::String& message, juce::Component* parent);

    /** Lays the alert out and shows it modally without blocking; JUCE deletes it once it is answered. answer (may
        be empty) runs with the result of the button pressed, unless the alert was closed by closeAlertsOver. */
    void show (std::function<void (int result)> answer);

    /** Whether the alert speaks for component or for something inside it. */
    bool speaksFor (const juce::Component& component) const;

    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    float getDesktopScaleFactor() const override;

private:
    bool hasButtonFor (const juce::KeyPress& key);
    void layOut();
    /** Title and message in lines no wider than maxLineWidth, as few as JUCE would make and as even as they go. */
    void layOutText (float maxLineWidth);
    std::vector<juce::Button*> buttonsInOrder() const;
    std::vector<juce::TextEditor*> fieldsInOrder() const;
    /** The widest the alert may be, in its own units. */
    float widthLimit() const;
    /** The screen the alert is on, in its own units. */
    juce::Rectangle<int> screenArea() const;

    const juce::String message;
    const juce::Component::SafePointer<juce::Component> parent;
    const float scale;   // of the alert's units on the screen, before the desktop's own scale
    juce::TextLayout textLayout;
    juce::Rectangle<int> textArea;
};

/** Closes every alert that speaks for component or for something inside it, at once and unanswered: no answer of
    theirs runs. A window that closes takes its messages and questions with it so. */
void closeAlertsOver (const juce::Component& component);
}
