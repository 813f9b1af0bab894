/*
 * A tooltip window with no parent that gives a tip only for TipRow components and an empty tip for
 * any other component.
 */
#include "MenuTipWindow.h"

#include "TipRow.h"

namespace vesk
{
MenuTipWindow::MenuTipWindow (int delayMs) : juce::TooltipWindow (nullptr, delayMs) {}

juce::String MenuTipWindow::getTipFor (juce::Component& component)
{
    if (dynamic_cast<TipRow*> (&component) == nullptr)
        return {};
    return juce::TooltipWindow::getTipFor (component);
}
}
