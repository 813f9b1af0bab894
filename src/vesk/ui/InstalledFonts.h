#pragma once

#include "OutlineFace.h"

#include <memory>
#include <tuple>

namespace vesk
{
/**
    The fonts installed on this computer, as fontconfig lists them: for a character, the first of them that has
    it in outlines, in the order fontconfig prefers for a sans-serif face of a weight and width with "DejaVu Sans"
    first (the face that has always drawn the symbols Barlow lacks). Colour fonts (emoji drawn as pictures) are
    left out: text is drawn as outlines. Read once per process, the list for a look on its first use; any thread.
*/
class InstalledFonts
{
public:
    /** fontconfig's weight and width of a face. */
    struct Look
    {
        int weight, width;
        bool operator< (const Look& o) const { return std::tie (weight, width) < std::tie (o.weight, o.width); }
    };

    static InstalledFonts& get();
    ~InstalledFonts();

    /** c from the first installed font that has it, or null where none has it. The letter lives as long as the
        process. */
    const Letter* find (juce::juce_wchar c, Look look);

    /** The look a face's family and style names tell ("Barlow Condensed", "SemiBold"); regular and normal width
        where they tell nothing. */
    static Look lookOf (const juce::String& family, const juce::String& style);

private:
    InstalledFonts();
    struct State;
    std::unique_ptr<State> state;
};
}
