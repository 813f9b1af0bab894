#pragma once

#include "MenuRow.h"

namespace vesk
{
/**
    A section header ("SOUND", a parameter's or a preset's name) that covers its item, so its text starts
    where the rows' texts start; JUCE's own header sits a menu border further in. Drawn by the look's
    section-header method, never highlighted, never chosen.
*/
class MenuHeaderRow : public MenuRow
{
public:
    explicit MenuHeaderRow (const juce::String& name);

    void paint (juce::Graphics& g) override;
    /** As JUCE sizes its headers: the row's ideal size, half again as high and a quarter wider. */
    void getIdealSize (int& idealWidth, int& idealHeight) override;
};
}
