#pragma once

#include "MenuRow.h"

namespace vesk
{
/**
    A menu row drawn exactly as its plain item would be, with a help text as its tooltip. Chosen like a plain
    row (triggered automatically). Only the kit's menu tip window answers for it (MenuTipWindow).
*/
class TipRow : public MenuRow,
               public juce::SettableTooltipClient
{
public:
    TipRow (const juce::PopupMenu::Item& item, const juce::String& helpText);
    ~TipRow() override;

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const juce::PopupMenu::Item& getItem() const noexcept { return item; }

private:
    juce::PopupMenu::Item item;
};
}
