/*
 * Look-and-feel overrides that paint the popup menus: the frosted panel as the background, rows
 * with ticked and highlighted states, section headers, and the sizes JUCE lays menus out with.
 * Painting and sizing share menuFont and capitalsIn, so a row's measured width matches the
 * capitals it draws. The border of 10 returned here also enters menuWindowSize's result.
 */
#include "MenuLook.h"

#include "Fonts.h"
#include "MenuItems.h"
#include "Palette.h"

#include <cmath>

namespace vesk
{
namespace
{
const juce::Colour tickedFill { 0x38000000 };
const juce::Colour disabledText { 0x66cec0aa };
const juce::Colour dimRightText { 0x8ccec0aa };

// The shortcut text, with a submenu marker appended when the item opens a submenu (or the marker
// alone when there is no shortcut).
juce::String rightHandText (const juce::PopupMenu::Item& item)
{
    auto text = item.shortcutKeyDescription;
    if (item.subMenu != nullptr)
        text = text.isEmpty() ? juce::String::fromUTF8 ("\xe2\x96\xb8") : text + juce::String::fromUTF8 (" \xe2\x96\xb8");
    return text;
}
}

MenuLook::MenuLook()
{
    using namespace palette;
    // Sets JUCE's colour IDs for code that reads them. The drawing methods below take palette
    // colours directly.
    setColour (juce::PopupMenu::backgroundColourId, warmSlate3.withAlpha (0.9f));
    setColour (juce::PopupMenu::textColourId, warmPaper);
    setColour (juce::PopupMenu::highlightedTextColourId, straw);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, cream.withAlpha ((juce::uint8) 13));
}

void MenuLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    // Without window transparency JUCE makes menu windows opaque and white: dark corners, not white ones.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (palette::warmSlate1);
    // The panel covers the whole window in both cases.
    drawFrostedPanel (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void MenuLook::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& bounds, bool highlighted,
                                             const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const auto area = bounds.toFloat();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (item.isSeparator)
    {
        // Floored, so that both lines, 1 pixel high and 6 in from each side, fall on whole pixels:
        // a dark line with a faint cream one under it.
        const auto middle = std::floor (y + h * 0.5f);
        g.setColour (juce::Colour (0x87000000));
        g.fillRect (x + 6.0f, middle, w - 12.0f, 1.0f);
        g.setColour (palette::cream.withAlpha ((juce::uint8) 0x12));
        g.fillRect (x + 6.0f, middle + 1.0f, w - 12.0f, 1.0f);
        return;
    }

    // A ticked row gets its dark fill and gold bar whether or not it is highlighted. The highlight
    // shows only on enabled rows that are not ticked.
    if (item.isTicked)
    {
        g.setColour (tickedFill);
        g.fillRect (area);
        g.setColour (palette::gold);
        g.fillRect (x, y, 2.0f, h);
    }
    else if (highlighted && item.isEnabled)
    {
        g.setColour (palette::cream.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (area);
    }

    // Disabled comes first, so a disabled ticked row still draws in the disabled colour.
    const auto textColour = ! item.isEnabled ? disabledText : (item.isTicked ? palette::straw : palette::warmPaper);
    // The text is inset 9 on each side, as in headers and note rows, so all texts line up.
    const juce::Rectangle<float> textArea (x + 9.0f, y, juce::jmax (w - 18.0f, 0.0f), juce::jmax (h, 0.0f));
    drawMenuText (g, item.text, textArea, juce::Justification::centredLeft, textColour, 11.5f);

    const auto right = rightHandText (item);
    // The right-hand text shares the row's text area, right-justified at size 10. Only exactly
    // "ON" draws bright.
    if (right.isNotEmpty())
        drawMenuText (g, right, textArea, juce::Justification::centredRight, right == "ON" ? palette::straw : dimRightText, 10.0f);
}

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name,
                                                      const juce::PopupMenu::Options&)
{
    const auto inset = area.toFloat();
    drawMenuText (g, name, { inset.getX() + 9.0f, inset.getY(), juce::jmax (inset.getWidth() - 18.0f, 0.0f), inset.getHeight() },
                  juce::Justification::centredLeft, palette::warmSlate8, 9.0f);
}

juce::Font MenuLook::getPopupMenuFont() { return menuFont(); }

void MenuLook::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                     int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    idealHeight = 21;
    // Height is fixed at 21 and the standard height argument is ignored. Width is the capitals'
    // width plus a fixed 90; for example, text 60 wide gives 150.
    idealWidth = juce::roundToInt (menuFont().getStringWidthFloat (capitalsIn (menuFont(), text))) + 90;
}

// Used on every side; menuWindowSize adds it twice along each axis.
int MenuLook::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return 10; }
}
