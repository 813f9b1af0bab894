#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::parts
{
/** A small flat key of the top bar: a symbol glyph or its button text; a slot key is lit while toggled on. */
class ToolKey : public juce::Button
{
public:
    ToolKey (const juce::String& name, bool isSlotKey);

    /** A glyph (UTF-8, kept by pointer: pass a literal) drawn in the symbol face; null draws the button text. */
    void setGlyph (const char* utf8Glyph, float size);

    bool isSlotKey() const noexcept { return slotKey; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const char* glyph = nullptr;
    float glyphSize = 15.0f;
    bool slotKey = false;
};
}
