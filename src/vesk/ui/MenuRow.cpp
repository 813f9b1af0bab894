/*
 * Keeps a custom menu row at its parent's full bounds whenever JUCE moves or resizes it.
 */
#include "MenuRow.h"

namespace vesk
{
MenuRow::MenuRow (bool chosenLikeAPlainRow) : juce::PopupMenu::CustomComponent (chosenLikeAPlainRow) {}

void MenuRow::resized() { coverItem(); }

void MenuRow::moved() { coverItem(); }

void MenuRow::coverItem()
{
    // Bounds are compared first, so the setBounds called from resized or moved stops once they
    // already match instead of recursing.
    if (auto* owner = getParentComponent(); owner != nullptr && getBounds() != owner->getLocalBounds())
        setBounds (owner->getLocalBounds());
}
}
