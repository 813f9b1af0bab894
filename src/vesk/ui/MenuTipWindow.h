#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/**
    A tooltip window without a parent, for popup menus (windows of their own, which an editor's tooltip
    window never serves). It shows only TipRow help texts, so no tip shows twice.
*/
class MenuTipWindow : public juce::TooltipWindow
{
public:
    explicit MenuTipWindow (int delayMs);
    juce::String getTipFor (juce::Component& component) override;
};
}
