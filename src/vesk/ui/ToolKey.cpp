/*
 * Paints a small flat key. A slot key that is toggled on gets a filled warm background and dark
 * ink, and a hovered enabled key gets a thin outline. A disabled key's ink drops to 35% alpha. The
 * key shows the glyph from setGlyph in the symbol face, or else its button text.
 */
#include "ToolKey.h"

#include "Fonts.h"
#include "KitDrawing.h"
#include "Palette.h"
#include "SymbolText.h"

namespace vesk::parts
{
ToolKey::ToolKey (const juce::String& name, bool isSlotKey) : juce::Button (name), slotKey (isSlotKey)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ToolKey::setGlyph (const char* utf8Glyph, float size)
{
    glyph = utf8Glyph;
    glyphSize = size;
    repaint();
}

void ToolKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Only slot keys light up; toggle state on any other key is ignored here.
    const auto lit = slotKey && getToggleState();
    const auto enabled = isEnabled();

    if (lit)
    {
        g.setColour (palette::warmPaper);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    }
    else if (highlighted && enabled)
    {
        g.setColour (palette::warmSlate4);
        // Inset by half a pixel so the 1 px stroke stays inside the key; jmax keeps a tiny key's
        // size from going negative.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    }

    auto ink = lit ? palette::warmSlate1 : palette::warmSlate8;
    if (! enabled)
        ink = ink.withMultipliedAlpha (0.35f);
    const auto offset = down && enabled ? 1.0f : 0.0f;

    if (glyph != nullptr)
        drawSymbol (g, { 0.0f, offset, w, h }, ink, glyph, glyphSize);
    else
        drawTextAt (g, getButtonText(), w / 2.0f, offset, h, 1, uiFont (1, 11.0f, 0.08f), ink);
}
}
