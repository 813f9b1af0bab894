/*
 * A section-header row, painted by the look's section-header method and sized from the look's
 * ideal item size.
 */
#include "MenuHeaderRow.h"

namespace vesk
{
MenuHeaderRow::MenuHeaderRow (const juce::String& name) : MenuRow (false)
{
    setName (name);
}

void MenuHeaderRow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuSectionHeaderWithOptions (g, getLocalBounds(), getName(), {});
}

void MenuHeaderRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (getName(), false, -1, idealWidth, idealHeight, {});
    // Integer halves and quarters: an ideal size 100 wide and 21 high becomes 125 wide and 31
    // high.
    idealHeight += idealHeight / 2;
    idealWidth += idealWidth / 4;
}
}
