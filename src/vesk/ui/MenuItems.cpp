/*
 * Builders and painters for the kit's popup menus. drawMenuText and drawFrostedPanel are the
 * painting shared by the menu look and the custom rows. The make functions fill JUCE menu items
 * and attach a TipRow, MenuHeaderRow or MenuNoteRow as the item's custom component. menuWindowSize
 * predicts the window's size by asking each row for its ideal size, through the same look the menu
 * uses.
 */
#include "MenuItems.h"

#include "Fonts.h"
#include "MenuHeaderRow.h"
#include "MenuNoteRow.h"
#include "Palette.h"
#include "TipRow.h"

#include <vector>

namespace vesk
{
juce::Font menuFont() { return uiFont (2, 11.5f, 0.12f); }

void drawMenuText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
                   juce::Colour colour, float size)
{
    const auto font = uiFont (2, size, 0.12f);
    const auto capitals = capitalsIn (font, text);
    g.setFont (font);
    // The shadow's alpha follows the text colour's at 55 percent, so dimmed text gets a dimmer
    // shadow.
    g.setColour (juce::Colours::black.withAlpha (colour.getFloatAlpha() * 0.55f));
    // The shadow is moved up one pixel. The final true lets drawText end a text that is too long
    // with an ellipsis.
    g.drawText (capitals, area.translated (0.0f, -1.0f), justification, true);
    g.setColour (colour);
    g.drawText (capitals, area, justification, true);
}

void drawFrostedPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto cream = [] (juce::uint8 alpha) { return palette::cream.withAlpha (alpha); };

    {
        // Everything except the outlines is clipped to the rounded rectangle one pixel in. The
        // scope lifts that clip before the two outlines are drawn.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 6.0f);
        g.reduceClipRegion (clip);

        g.setGradientFill (juce::ColourGradient (palette::warmSlate3.withAlpha ((juce::uint8) 0xd9), x, y,
                                                 palette::warmSlate2.withAlpha ((juce::uint8) 0xe6), x, y + h, false));
        g.fillRect (area);

        g.setColour (cream (0x06));
        // Lines one pixel high, every two pixels, starting one pixel below the top; for example,
        // height 10 at y 0 gives lines at 1, 3, 5, 7 and 9.
        for (auto r = y + 1.0f; r < y + h; r += 2.0f)
            g.fillRect (x, r, w, 1.0f);

        // The sheen's end point depends only on the width, so its slope stays the same whatever
        // the panel's height.
        juce::ColourGradient sheen (cream (0x14), x, y, cream (0x00), x + 0.4f * w, y + 0.28f * w, false);
        sheen.addColour (0.55, cream (0x05));
        g.setGradientFill (sheen);
        g.fillRect (area);

        g.setColour (cream (0x54));
        g.fillRect (x + 4.0f, y + 1.0f, w - 8.0f, 1.0f);
    }

    g.setColour (palette::warmSlate1);
    // Strokes on half-pixel coordinates cover whole pixels. The jmax guards keep a tiny area from
    // giving negative sizes.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.5f, 1.0f);
    g.setColour (cream (0x21));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 5.5f, 1.0f);
}

juce::PopupMenu::Item makeItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.shortcutKeyDescription = rightText;
    item.action = std::move (action);
    item.isEnabled = enabled;
    item.isTicked = ticked;
    return item;
}

juce::PopupMenu::Item makeSubMenu (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText)
{
    juce::PopupMenu::Item item (text);
    item.shortcutKeyDescription = rightText;
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    return item;
}

juce::String onOff (bool on) { return on ? "ON" : "OFF"; }

juce::PopupMenu::Item withTip (juce::PopupMenu::Item item, const juce::String& helpText)
{
    // The item's customComponent is a JUCE reference-counted pointer, so the item owns the new
    // row.
    item.customComponent = new TipRow (item, helpText);
    return item;
}

juce::PopupMenu::Item makeHeader (const juce::String& name)
{
    juce::PopupMenu::Item item (name);
    // Disabled, so the header can never be chosen.
    item.isEnabled = false;
    item.customComponent = new MenuHeaderRow (name);
    return item;
}

juce::PopupMenu::Item makeNote (const juce::String& text)
{
    juce::PopupMenu::Item item (text);
    item.isEnabled = false;
    item.customComponent = new MenuNoteRow (text);
    return item;
}

bool isHeader (const juce::PopupMenu::Item& item)
{
    // A header is recognised only by the type of its custom component, so a plain disabled item
    // never counts as one.
    return dynamic_cast<MenuHeaderRow*> (item.customComponent.get()) != nullptr;
}

juce::Point<int> menuWindowSize (const juce::PopupMenu& menu, juce::LookAndFeel& look, int minimumWidth)
{
    // Default-constructed options give the border size and the standard item height used for the
    // plain rows.
    const juce::PopupMenu::Options options;
    const auto border = look.getPopupMenuBorderSizeWithOptions (options);
    int widest = 0, height = 0;
    std::vector<const juce::PopupMenu::Item*> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        rows.push_back (&it.getItem());
    if (! rows.empty() && rows.back()->isSeparator)
        rows.pop_back(); // JUCE drops a trailing separator

    for (const auto* row : rows)
    {
        // Starting values, which the row or the look overwrites.
        int w = 80, h = 16;
        if (auto* custom = row->customComponent.get())
        {
            // The row gets the look only while it measures itself, so its size comes from the same
            // look the menu draws with; then the look is cleared again.
            custom->setLookAndFeel (&look);
            custom->getIdealSize (w, h);
            custom->setLookAndFeel (nullptr);
        }
        else
        {
            // The shortcut text is measured along with the item text, three spaces apart, so the
            // width leaves room for both on one line.
            const auto text = row->shortcutKeyDescription.isNotEmpty() ? row->text + "   " + row->shortcutKeyDescription : row->text;
            look.getIdealPopupMenuItemSizeWithOptions (text, row->isSeparator, options.getStandardItemHeight(), w, h, options);
        }
        widest = juce::jmax (widest, w);
        // Each row counts as at least 1 and at most 600 units high.
        height += juce::jlimit (1, 600, h);
    }
    // For example, rows 180 and 240 wide and 21 high each, with border 10 and minimumWidth 200,
    // give a width of max(200, 260) = 260 and a height of 42 + 20 = 62.
    return { juce::jmax (minimumWidth, widest + 2 * border), height + 2 * border };
}
}
