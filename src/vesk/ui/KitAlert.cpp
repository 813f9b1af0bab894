#include "KitAlert.h"

#include "ScaledInterface.h"
#include "TextWrap.h"

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
// JUCE's own measures of an alert without an icon.
constexpr int titleHeight = 24;
constexpr int edgeGap = 10;
constexpr int minimumWidth = 350;
constexpr int buttonGap = 16;
constexpr int buttonMargin = 56;
constexpr int fieldHeight = 22;
constexpr int fieldGap = 10;
constexpr int fieldSpace = 50;
// As JUCE bounds an alert by the screen, this one is bounded by its window too.
constexpr float windowShare = 0.7f;

// JUCE draws an alert at the scale of the component it speaks for, which inside a shrunken overlay is smaller
// than the interface and outside the scaled view is none of it: the interface around it decides instead.
float scaleFor (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* scaled = dynamic_cast<ScaledInterface*> (c))
            return juce::Component::getApproximateScaleFactorForComponent (c) * scaled->interfaceScale();
    return component != nullptr ? juce::Component::getApproximateScaleFactorForComponent (component) : 1.0f;
}
}

KitAlert::KitAlert (const juce::String& title, const juce::String& messageText, juce::Component* speaksForComponent)
    : juce::AlertWindow (title, messageText, juce::MessageBoxIconType::NoIcon, speaksForComponent),
      message (messageText),
      parent (speaksForComponent),
      scale (scaleFor (speaksForComponent))
{
}

float KitAlert::getDesktopScaleFactor() const
{
    return scale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

void KitAlert::show (std::function<void (int)> answer)
{
    layOut();
    enterModalState (true, juce::ModalCallbackFunction::create ([alive = SafePointer<KitAlert> (this), answer = std::move (answer)] (int result)
    {
        // JUCE deletes an answered alert only after this call; one closed with its window is gone already.
        if (alive != nullptr && answer)
            answer (result);
    }), true);
}

bool KitAlert::speaksFor (const juce::Component& component) const
{
    return parent != nullptr && (parent == &component || component.isParentOf (parent));
}

bool KitAlert::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey) && ! hasButtonFor (key))
        return true;
    return juce::AlertWindow::keyPressed (key);
}

bool KitAlert::hasButtonFor (const juce::KeyPress& key)
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isRegisteredForShortcut (key))
            return true;
    return false;
}

void KitAlert::paint (juce::Graphics& g)
{
    getLookAndFeel().drawAlertBox (g, *this, textArea, textLayout);
}

void KitAlert::lookAndFeelChanged()
{
    // JUCE lays the alert out again for the new look; the text is laid out here.
    juce::AlertWindow::lookAndFeelChanged();
    layOut();
}

juce::Rectangle<int> KitAlert::screenArea() const
{
    return (getParentMonitorArea().toFloat() / scale).toNearestInt();
}

float KitAlert::widthLimit() const
{
    auto limit = windowShare * (float) screenArea().getWidth();
    // The window's width on the screen, in this alert's units.
    if (auto* window = parent != nullptr ? parent->getTopLevelComponent() : nullptr; window != nullptr && window->isShowing())
        limit = juce::jmin (limit, windowShare * (float) window->getScreenBounds().getWidth() / scale);
    // Never below JUCE's narrowest alert: a window that narrow is none the editor has.
    return juce::jmax (limit, (float) minimumWidth);
}

void KitAlert::layOut()
{
    const auto limit = (int) widthLimit();
    layOutText ((float) (limit - 4 * edgeGap));

    const auto keys = buttonsInOrder();
    int buttonRow = -buttonGap;
    for (auto* button : keys)
        buttonRow += button->getWidth() + buttonGap;
    const auto w = juce::jmax (juce::jmin (juce::jmax (minimumWidth, (int) std::ceil (textLayout.getWidth()) + 4 * edgeGap), limit),
                               buttonRow + buttonMargin);

    const auto textBottom = 16 + titleHeight + (int) textLayout.getHeight();
    const auto fields = fieldsInOrder();
    auto h = textBottom + (int) fields.size() * fieldSpace;
    if (! keys.empty())
        h += 20 + keys.front()->getHeight();
    h = juce::jmin (h, screenArea().getHeight() - 50);

    if (isVisible())
        setBounds (getBounds().withSizeKeepingCentre (w, h));
    else
        centreAroundComponent (parent.getComponent(), w, h);
    textArea = { edgeGap, edgeGap, w - 2 * edgeGap, h - edgeGap };
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setBounds (textArea);

    auto x = (w - buttonRow) / 2;
    for (auto* button : keys)
    {
        button->setTopLeftPosition (x, proportionOfHeight (0.95f) - button->getHeight());
        x += button->getWidth() + buttonGap;
    }
    auto y = textBottom;
    for (auto* field : fields)
    {
        field->setBounds (proportionOfWidth (0.1f), y, proportionOfWidth (0.8f), fieldHeight);
        y += fieldHeight + fieldGap;
    }
}

void KitAlert::layOutText (float maxLineWidth)
{
    auto& look = getLookAndFeel();
    const auto messageFont = look.getAlertWindowMessageFont();
    const auto titleFont = look.getAlertWindowTitleFont();

    // JUCE's choice of line width for this much text, within the limit.
    const auto widest = juce::jmax (messageFont.getStringWidthFloat (message), titleFont.getStringWidthFloat (getName()));
    const auto lineWidth = juce::jmin (300.0f + 2.0f * std::sqrt (messageFont.getHeight() * widest), maxLineWidth);

    juce::AttributedString shown;
    shown.append (breakLongWords (getName(), titleFont, lineWidth), titleFont);
    if (message.isNotEmpty())
        shown.append ("\n\n" + breakLongWords (message, messageFont, lineWidth), messageFont);
    shown.setColour (findColour (textColourId));
    shown.setJustification (juce::Justification::centredTop);

    // The narrowest width that needs no more lines than lineWidth does: no last word left alone on its line.
    textLayout.createLayout (shown, lineWidth);
    const auto lines = textLayout.getNumLines();
    auto fits = lineWidth, tooNarrow = lineWidth / 2.0f;
    while (fits - tooNarrow > 2.0f)
    {
        const auto width = (fits + tooNarrow) / 2.0f;
        textLayout.createLayout (shown, width);
        (textLayout.getNumLines() > lines ? tooNarrow : fits) = width;
    }
    textLayout.createLayout (shown, fits);
}

std::vector<juce::Button*> KitAlert::buttonsInOrder() const
{
    // JUCE adds each button in front of the others.
    std::vector<juce::Button*> inOrder;
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            inOrder.insert (inOrder.begin(), button);
    return inOrder;
}

std::vector<juce::TextEditor*> KitAlert::fieldsInOrder() const
{
    std::vector<juce::TextEditor*> fields;
    for (auto* child : getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            fields.push_back (field);
    return fields;
}

void closeAlertsOver (const juce::Component& component)
{
    auto& desktop = juce::Desktop::getInstance();
    std::vector<juce::Component::SafePointer<KitAlert>> over;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<KitAlert*> (desktop.getComponent (i)); alert != nullptr && alert->speaksFor (component))
            over.emplace_back (alert);

    // Deleted here, JUCE ends their modal state and runs their callbacks later, when show's guard finds them gone.
    for (auto& alert : over)
        delete alert.getComponent();
}
}
