#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/**
    A custom menu row that covers its whole item. JUCE insets a custom row by the menu border on both
    sides, while plain rows span the item; a row that covers its item lines up with the plain rows around
    it, and takes the full width again whenever JUCE moves or resizes it (the widest row is only moved).
*/
class MenuRow : public juce::PopupMenu::CustomComponent
{
public:
    explicit MenuRow (bool chosenLikeAPlainRow);

    void resized() override;
    void moved() override;

private:
    void coverItem();
};
}
