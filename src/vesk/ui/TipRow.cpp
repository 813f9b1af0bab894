/*
 * A popup-menu row that draws and sizes itself as the look-and-feel draws the item it copies, with
 * the help text as its tooltip.
 */
#include "TipRow.h"

namespace vesk
{
TipRow::TipRow (const juce::PopupMenu::Item& itemToShow, const juce::String& helpText)
    : MenuRow (true), item (itemToShow)
{
    item.customComponent = nullptr; // the copy must not hold its own row: no reference cycle
    setTooltip (helpText);
}

TipRow::~TipRow() = default;

void TipRow::paint (juce::Graphics& g)
{
    // The highlight shows only for enabled items.
    getLookAndFeel().drawPopupMenuItemWithOptions (g, getLocalBounds(), isItemHighlighted() && item.isEnabled, item, {});
}

void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (item.text, false, -1, idealWidth, idealHeight, {});
}
}
