#include "TipRow.h"

namespace vesk
{
TipRow::TipRow (const juce::PopupMenu::Item& itemToShow, const juce::String& helpText)
    : juce::PopupMenu::CustomComponent (true), item (itemToShow)
{
    item.customComponent = nullptr; // the copy must not hold its own row: no reference cycle
    setTooltip (helpText);
}

TipRow::~TipRow() = default;

void TipRow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuItemWithOptions (g, getLocalBounds(), isItemHighlighted() && item.isEnabled, item, {});
}

void TipRow::resized()
{
    // JUCE insets a custom row by the menu border on both sides; a help row covers its whole item,
    // so it lines up with the plain rows around it.
    if (auto* item = getParentComponent(); item != nullptr && getBounds() != item->getLocalBounds())
        setBounds (item->getLocalBounds());
}

void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, idealWidth, idealHeight, {});
}
}
