/*
 * Lays out, paints and handles input for the preset browser: filter chips down the left, a
 * scrolling list of the rows that currentRows() returns, column headings, a scroll thumb and a
 * footer. Painting and hit testing share the same geometry helpers (chipBounds, rowBounds,
 * column), so what is drawn and what is clicked always agree. The shared state is scroll (the list
 * index of the top visible row), hoverRow (an on-screen index, not a list index), hoverChip and
 * selectedKey, which rows are matched against through Item::key(). Up, Down and Return typed in
 * the search field are routed through SearchField::keyPressed and searchFieldKey into keyPressed,
 * so the list is driven the same way from either place.
 */
#include "PresetBrowser.h"

#include "Fonts.h"
#include "GlassStyle.h"
#include "SymbolText.h"

#include <algorithm>

namespace vesk
{
namespace
{
const juce::Colour panelColour (0xff1c1816), mutedText (0xffcec0aa), dimGlyph (0xffb5a07f), brightText (0xfff7f1e7),
                   starColour (0xffe4a43c), secondaryText (0xffe4dcd0);

// Each row advances 40 px but is 38 px tall, and each chip advances 31 px but is 29 px tall,
// leaving 2 px gaps that belong to no row or chip.
constexpr int listX = 262, listTop = 108, firstRowY = 140, rowPitch = 40, rowHeight = 38, chipX = 28, chipPitch = 31;

bool isPlain (const juce::ModifierKeys& m) { return ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown()); }

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Justification justification)
{
    g.setFont (font);
    g.drawText (text, area, justification, true);
}
}

//==============================================================================
// Geometry

int PresetBrowser::visibleRowCount() const
{
    // The height left after the header, the footer and the headings, divided into whole rows and
    // never fewer than one: a 600 px tall browser gives (600 - 212) / 40 = 9.7, so 9 rows.
    return juce::jmax (1, (int) ((double) (getHeight() - 108 - 72 - 32) / rowPitch));
}

juce::Rectangle<int> PresetBrowser::chipBounds (int chip) { return { chipX, listTop + chipPitch * chip, 210, 29 }; }

juce::Rectangle<int> PresetBrowser::rowBounds (int rowOnScreen) const
{
    // The row is 300 px narrower than the component; inStarZone, paintRow and the headings rule
    // use this same width.
    return { listX, firstRowY + rowPitch * rowOnScreen, getWidth() - 300, rowHeight };
}

// Returns a list index (scroll plus the on-screen row), or -1 when the point is on no visible row
// or below the last row of a short list.
int PresetBrowser::rowAt (juce::Point<int> p) const
{
    const int n = (int) currentRows().size();
    for (int r = 0; r < visibleRowCount() && scroll + r < n; ++r)
        if (rowBounds (r).contains (p))
            return scroll + r;
    return -1;
}

bool PresetBrowser::inStarZone (juce::Point<int> p) const
{
    // Only x is tested, so callers must first know the point is on a row; the zone is 34 px wide,
    // narrower when the rows themselves are.
    return p.x >= listX && p.x < listX + juce::jmin (34, getWidth() - 300);
}

int PresetBrowser::chipAt (juce::Point<int> p) const
{
    // Chips never overlap, so at most one can contain the point.
    int hit = -1;
    for (int i = 0; i < filters.size(); ++i)
        if (chipBounds (i).contains (p))
            hit = i;
    return hit;
}

// Splits the space right of x 296 into fractions that sum to one: four columns when there is a
// chip column, three otherwise, so k must be below that count. At width 1000 the span is 666, and
// with chips column 1 starts at 296 + 0.34 * 666 = 522.44 and is 119.88 long.
juce::Range<float> PresetBrowser::column (int k) const
{
    static const float withChip[] = { 0.34f, 0.18f, 0.14f, 0.34f }, withoutChip[] = { 0.4f, 0.2f, 0.4f };
    const float* fractions = hasChipColumn() ? withChip : withoutChip;
    const float span = (float) (getWidth() - 334);
    float before = 0.0f;
    for (int i = 0; i < k; ++i)
        before += fractions[i];
    // The length is floored at zero for widths under 334 px.
    return juce::Range<float>::withStartAndLength (296.0f + before * span, juce::jmax (0.0f, fractions[k] * span));
}

void PresetBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    // The top and bottom buttons are placed right to left, each one relative to the one placed
    // before it, so they stay packed against the right edge at any width.
    userButton.setBounds (w - 120, 58, 92, 34);
    factoryButton.setBounds (userButton.getX() - 100, 58, 92, 34);
    // The search box stretches from x 28 to 16 px short of the factory button.
    searchBox.setBounds (28, 58, factoryButton.getX() - 44, 34);

    const int a = h - 50;
    loadButton.setBounds (w - 138, a, 110, 36);
    saveAsButton.setBounds (loadButton.getX() - 134, a, 124, 36);
    deleteButton.setBounds (saveAsButton.getX() - 110, a, 100, 36);
    keepOpenButton.setBounds (deleteButton.getX() - 134, a, 124, 36);

    // Runs once, and only after the browser has a real height, because visibleRowCount depends on
    // it.
    if (h > 0 && ! scrolledToSelection)
    {
        // The loaded preset opens as the third row, with two of its neighbours above it.
        scrolledToSelection = true;
        const auto rows = currentRows();
        for (int i = 0; i < (int) rows.size(); ++i)
            if (rows[(size_t) i].key() == selectedKey)
            {
                // For the first two rows this is negative, which is why clampScroll runs after the
                // loop.
                scroll = i - 2;
                break;
            }
    }
    clampScroll();
}

//==============================================================================
// Painting

void PresetBrowser::paint (juce::Graphics& g)
{
    paintPanel (g);
    paintChips (g);
    paintHeadings (g);
    // currentRows() is built once per paint and handed down, instead of being rebuilt for every
    // row.
    paintRowsAndThumb (g, currentRows());
    paintFooter (g);
}

void PresetBrowser::paintPanel (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The panel runs from y 98 down to 70 px above the bottom, leaving the footer's button strip
    // outside it.
    const juce::Rectangle<float> panel (18.0f, 98.0f, w - 36.0f, h - 168.0f);
    g.setColour (panelColour.withAlpha (0.76f));
    g.fillRoundedRectangle (panel, 8.0f);
    {
        // The sheen ends at y 218: nothing below it needs the gradient's per-pixel work.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<int> (0, 98, getWidth(), 120));
        g.setGradientFill (juce::ColourGradient (tint (0.04f), 0.0f, 98.0f, tint (0.0f), 0.0f, 218.0f, false));
        g.fillRoundedRectangle (panel, 8.0f);
    }
    g.setColour (tint (0.08f));
    // The outline sits half a pixel inside the panel so the 1 px stroke lands on whole pixels.
    g.drawRoundedRectangle ({ 18.5f, 98.5f, juce::jmax (0.0f, w - 37.0f), juce::jmax (0.0f, h - 169.0f) }, 8.0f, 1.0f);
    g.setColour (tint (0.1f));
    g.fillRect (juce::Rectangle<float> (26.0f, 98.5f, w - 52.0f, 1.0f));

    g.setColour (mutedText);
    g.setFont (uiFont (2, 16.0f, 0.3f));
    g.drawText ("PRESETS", juce::Rectangle<float> (28.0f, 22.0f, 300.0f, 22.0f), juce::Justification::centredLeft, false);

    const auto field = searchBox.getBounds().toFloat();
    drawShadowedPanel (g, field);
    // The magnifier circle is centred 17 px into the search field, with its handle running
    // diagonally down and right from the rim.
    const juce::Point<float> c (field.getX() + 17.0f, field.getCentreY() - 1.0f);
    g.setColour (dimGlyph);
    g.drawEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (c), 1.6f);
    g.drawLine ({ c + juce::Point<float> (4.3f, 4.3f), c + juce::Point<float> (8.5f, 8.5f) }, 1.8f);
}

void PresetBrowser::paintChips (juce::Graphics& g) const
{
    const auto labelFont = uiFont (1, 18.0f, 0.03f), countFont = uiFont (1, 16.0f, 0.0f);
    for (int i = 0; i < filters.size(); ++i)
    {
        const auto bounds = chipBounds (i).toFloat();
        // A chip is selected when its label equals the current filter string; a selected chip
        // draws over the hover fill.
        const bool selected = filters[i] == filter;
        if (selected || i == hoverChip)
        {
            g.setColour (tint (selected ? 0.14f : 0.08f));
            g.fillRoundedRectangle (bounds, 6.0f);
        }
        g.setColour (selected ? brightText : brightText.withAlpha (0.92f));
        g.setFont (labelFont);
        g.drawText (filters[i], bounds.withX (40.0f).withWidth (198.0f), juce::Justification::centredLeft, true);
        g.setColour (mutedText.withAlpha (0.8f));
        g.setFont (countFont);
        // The count comes from chipCount for every chip on every paint and is right-aligned inside
        // the same 198 px as the label.
        g.drawText (juce::String (chipCount (filters[i])), bounds.withWidth (198.0f), juce::Justification::centredRight, false);
    }

    g.setColour (tint (0.08f));
    // The 1 px divider at x 250 separates the chips from the list.
    g.fillRect (250, listTop, 1, getHeight() - 180);
}

void PresetBrowser::paintHeadings (juce::Graphics& g) const
{
    g.setColour (mutedText.withAlpha (0.85f));
    g.setFont (uiFont (2, 14.0f, 0.2f));
    const auto heading = [&] (const juce::String& text, float x, float width)
    { g.drawText (text, juce::Rectangle<float> (x, (float) listTop, juce::jmax (0.0f, width), 26.0f), juce::Justification::centredLeft, false); };

    // NAME starts 4 px inside column 0, which begins at 296, and is 4 px shorter to match.
    heading ("NAME", 300.0f, column (0).getLength() - 4.0f);
    heading ("CATEGORY", column (1).getStart(), column (1).getLength());
    // The chip heading text comes from callbacks.chipTitle and appears only when the chip column
    // exists; SETTINGS then moves to the fourth column.
    if (hasChipColumn())
        heading (callbacks.chipTitle, column (2).getStart(), column (2).getLength());
    const auto settings = column (hasChipColumn() ? 3 : 2);
    heading ("SETTINGS", settings.getStart(), settings.getLength());

    g.setColour (tint (0.08f));
    // A rule at y 136, just above the first row at 140.
    g.fillRect (listX, 136, getWidth() - 300, 1);
}

void PresetBrowser::paintRow (juce::Graphics& g, const Item& item, int r) const
{
    const auto bounds = rowBounds (r).toFloat();
    const float y = bounds.getY(), w = (float) getWidth();
    const auto key = item.key();

    // Selection takes priority over hover, so a hovered selected row keeps its accent.
    if (key == selectedKey)
    {
        g.setColour (accentColour().withAlpha (0.3f));
        g.fillRoundedRectangle (bounds, 6.0f);
        g.setColour (accentColour().withAlpha (0.85f));
        // These are the row bounds inset by half a pixel: x 262.5 is listX + 0.5, width w - 301
        // and height 37 are one less than the row's.
        g.drawRoundedRectangle ({ 262.5f, y + 0.5f, w - 301.0f, 37.0f }, 6.0f, 1.0f);
    }
    else if (r == hoverRow)
    {
        g.setColour (tint (0.09f));
        g.fillRoundedRectangle (bounds, 6.0f);
    }

    const bool favourite = favouriteKeys.contains (key);
    // The star is drawn in the same 34 px strip that inStarZone tests for clicks, with starColour
    // only for favourites.
    drawSymbol (g, bounds.withWidth ((float) juce::jmin (34, getWidth() - 300)),
                favourite ? starColour : dimGlyph.withAlpha (0.8f), favourite ? "\xe2\x98\x85" : "\xe2\x98\x86", 19.0f);

    // Hidden presets are still listed, but their name is drawn at half alpha.
    g.setColour (item.hidden ? brightText.withAlpha (0.5f) : brightText);
    drawLine (g, item.name, { 300.0f, y, juce::jmax (0.0f, column (0).getLength() - 4.0f), 38.0f }, uiFont (1, 19.0f, 0.02f),
              juce::Justification::centredLeft);

    g.setColour (secondaryText);
    const auto category = column (1);
    drawLine (g, item.category, { category.getStart(), y, category.getLength(), 38.0f }, uiFont (1, 17.0f, 0.03f),
              juce::Justification::centredLeft);

    if (hasChipColumn() && item.chip.isNotEmpty())
    {
        // Without a chipLook callback every chip gets a plain tint fill with bright text.
        const auto look = callbacks.chipLook ? callbacks.chipLook (item) : ChipLook { tint (0.12f), brightText };
        const auto font = uiFont (2, 12.5f, 0.12f);
        const auto chip = column (2);
        // The badge fits its text plus 14 px, is capped 4 px short of the column, and is never
        // negative.
        const juce::Rectangle<float> box (chip.getStart(), y + 9.0f,
                                          juce::jmax (0.0f, juce::jmin (chip.getLength() - 4.0f, font.getStringWidthFloat (item.chip) + 14.0f)), 20.0f);
        g.setColour (look.fill);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (look.text);
        g.setFont (font);
        g.drawText (item.chip, box, juce::Justification::centred, false);
    }

    const auto settings = column (hasChipColumn() ? 3 : 2);
    g.setColour (secondaryText.withAlpha (0.9f));
    drawLine (g, item.summary, { settings.getStart(), y, juce::jmax (0.0f, settings.getLength() - 8.0f), 38.0f },
              uiFont (1, 17.0f, 0.03f), juce::Justification::centredLeft);
}

void PresetBrowser::paintRowsAndThumb (juce::Graphics& g, const std::vector<Item>& rows) const
{
    const int n = (int) rows.size(), fit = visibleRowCount();
    // Only rows from scroll up to the number that fits are drawn; a short list simply stops early.
    for (int r = 0; r < fit && scroll + r < n; ++r)
        paintRow (g, rows[(size_t) (scroll + r)], r);

    if (n == 0)
    {
        g.setColour (mutedText);
        g.setFont (uiFont (1, 17.0f, 0.0f));
        g.drawText (emptyListText(), juce::Rectangle<float> ((float) listX, (float) firstRowY, (float) getWidth() - 300.0f, 80.0f),
                    juce::Justification::centred, false);
    }
    else if (n > fit)
    {
        // With 9 rows fitting and 30 rows in all, the track is 360 px and the thumb max(24, 360 *
        // 9 / 30) = 108 px; at the last scroll position, 21, its top is at 140 + 252 = 392, so it
        // ends exactly at the track's bottom.
        const float track = (float) (fit * rowPitch);
        const float thumb = juce::jmax (24.0f, track * (float) fit / (float) n);
        const float thumbY = (float) firstRowY + (track - thumb) * (float) scroll / (float) juce::jmax (1, n - fit);
        g.setColour (tint (0.18f));
        g.fillRoundedRectangle ({ (float) getWidth() - 32.0f, thumbY, 3.0f, thumb }, 1.5f);
    }
}

juce::String PresetBrowser::emptyListText() const
{
    // The empty-list hint depends on the filter's name, so it only changes for these three filter
    // strings.
    if (filter == "Favourites") return "Click a star to add favourites";
    if (filter == "User")       return "Save a preset to see it here";
    if (filter == "Recent")     return "Presets you load show up here";
    return "No presets match";
}

void PresetBrowser::paintFooter (juce::Graphics& g) const
{
    const float h = (float) getHeight();
    g.setColour (tint (0.08f));
    g.fillRect (juce::Rectangle<float> (28.0f, h - 68.0f, (float) getWidth() - 56.0f, 1.0f));

    // The info text is at most 520 px wide, and narrower when the keep-open button would otherwise
    // be overlapped.
    const float infoW = keepOpenButton.isVisible() ? (float) juce::jmin (keepOpenButton.getX() - 44, 520) : 520.0f;
    const auto font = uiFont (1, 16.0f, 0.03f);

    const auto* item = selectedItem();
    // A selection with a description or tags fills the footer with them; an item with tags but no
    // description shows its name on the upper line.
    if (item != nullptr && (item->description.isNotEmpty() || ! item->tags.isEmpty()))
    {
        g.setColour (brightText.withAlpha (0.85f));
        drawLine (g, item->description.isNotEmpty() ? item->description : item->name, { 28.0f, h - 66.0f, infoW, 34.0f }, font,
                  juce::Justification::bottomLeft);
        g.setColour (mutedText);
        // Two spaces before each '#' spread the tags out.
        drawLine (g, tagText (*item).replace (" #", "  #"), { 28.0f, h - 34.0f, infoW, 34.0f }, uiFont (1, 14.0f, 0.04f),
                  juce::Justification::topLeft);
        return;
    }

    int factory = 0, user = 0;
    // Counts every item, not just the rows the current filter shows.
    for (const auto& i : items)
        ++(i.isUser ? user : factory);
    g.setColour (mutedText);
    g.setFont (font);
    g.drawText (juce::String (factory) + juce::String (juce::CharPointer_UTF8 (" factory \xc2\xb7 ")) + juce::String (user)
                    + juce::String (juce::CharPointer_UTF8 (" user \xc2\xb7 Click a preset to load it")),
                juce::Rectangle<float> (28.0f, h - 68.0f, infoW, 68.0f), juce::Justification::centredLeft, true);
}

//==============================================================================
// Mouse and keys

void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    const int chip = chipAt (e.getPosition());
    const int row = rowAt (e.getPosition());
    // hoverRow holds the on-screen index, so the list index from rowAt has scroll taken off it
    // again.
    const int onScreen = row < 0 || row - scroll < 0 ? -1 : row - scroll;
    // Repaints only when the hovered chip or row actually changes.
    if (chip != hoverChip || onScreen != hoverRow)
    {
        hoverChip = chip;
        hoverRow = onScreen;
        repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoverChip = hoverRow = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    if (const int chip = chipAt (e.getPosition()); chip >= 0)
    {
        // A chip click changes the filter and is not also treated as a row click.
        setFilter (filters[chip]);
        return;
    }

    const int row = rowAt (e.getPosition());
    if (row < 0)
        return;
    // The row is copied, so it stays valid after the vector returned by currentRows() is gone.
    const auto item = currentRows()[(size_t) row];

    if (e.mods.isRightButtonDown())
    {
        // The row is selected before its menu opens; the menu shows asynchronously and this
        // handler returns at once.
        select (item);
        auto menu = rowMenu (item);
        menu.setLookAndFeel (&getLookAndFeel());
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition());
        return;
    }
    // A click in the star strip toggles the favourite without loading the preset.
    if (inStarZone (e.getPosition()))
        toggleFavourite (item);
    else
        selectAndLoad (item);
}

void PresetBrowser::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The first click has loaded the row already, and without keep-open it has closed the list too.
    if (rowAt (e.getPosition()) >= 0 && ! e.mods.isRightButtonDown() && ! inStarZone (e.getPosition()) && keepOpenOn())
        closeIfAsked();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One row per wheel event, whatever the size of the delta.
    scroll += wheel.deltaY < 0.0f ? 1 : -1;
    clampScroll();
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const bool plain = isPlain (key.getModifiers());
    // Only a plain Escape closes, and only when a close callback is set.
    if (plain && key.isKeyCode (juce::KeyPress::escapeKey) && callbacks.close)
    {
        callbacks.close();
        return true;
    }
    // A printable character typed while the list has focus moves focus to the search field and is
    // inserted there.
    if (startsSearch (key))
    {
        searchBox.grabKeyboardFocus();
        searchBox.moveCaretToEnd();
        searchBox.insertTextAtCaret (juce::String::charToString (key.getTextCharacter()));
        return true;
    }

    const auto rows = currentRows();
    const int n = (int) rows.size();
    if (n == 0 || ! plain)
        return false;

    int i = 0;
    // i stops at n when the selection is not in the current rows.
    while (i < n && rows[(size_t) i].key() != selectedKey)
        ++i;

    const bool up = key.isKeyCode (juce::KeyPress::upKey), down = key.isKeyCode (juce::KeyPress::downKey);
    if (up || down)
    {
        // Without a selection in view the first row is chosen; otherwise the target moves one step
        // and stops at either end.
        const int target = i == n ? 0 : juce::jlimit (0, n - 1, up ? i - 1 : i + 1);
        select (rows[(size_t) target]);
        // With keep-open on, moving with the arrows loads each preset in turn.
        if (keepOpenOn())
            loadSelected();
        // Scrolls just enough to keep the target on screen: with 9 rows fitting and target 12,
        // lowest is 4 and a scroll of 0 becomes 4; going back to target 2 from scroll 4 gives
        // min(2, 4) = 2.
        const int lowest = juce::jmax (0, target - visibleRowCount() + 1);
        scroll = scroll < lowest ? lowest : juce::jmin (target, scroll);
        repaint();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Return loads the selection, then closes the browser if it is set to close.
        loadSelected();
        closeIfAsked();
        return true;
    }
    return false;
}

juce::String PresetBrowser::getTooltip()
{
    if (hoverRow < 0)
        return {};
    const auto rows = currentRows();
    // hoverRow is on screen, so scroll is added to find the list row.
    const auto index = (size_t) (scroll + hoverRow);
    return index < rows.size() ? rows[index].description : juce::String();
}

//==============================================================================
// Search field

bool PresetBrowser::startsSearch (const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    const auto c = key.getTextCharacter();
    // Shift is allowed; control characters, space and 0x7f are not, so they keep their usual
    // meaning.
    return ! (m.isCtrlDown() || m.isAltDown() || m.isCommandDown()) && c > ' ' && c != 0x7f;
}

bool PresetBrowser::searchFieldKey (const juce::KeyPress& key)
{
    if (! isPlain (key.getModifiers()))
        return false;
    const bool arrow = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey);
    const bool enter = key.isKeyCode (juce::KeyPress::returnKey);
    if (! (arrow || enter))
        return false;

    const auto rows = currentRows();
    // With no rows the editor keeps the key.
    if (rows.empty())
        return false;

    // Return right after typing loads the best match when the selection is not among the matches.
    if (enter && std::none_of (rows.begin(), rows.end(), [this] (const Item& row) { return row.key() == selectedKey; }))
        select (rows.front());
    // From here the key behaves as it would with the list focused.
    return keyPressed (key);
}

bool PresetBrowser::SearchField::keyPressed (const juce::KeyPress& key)
{
    // The escape callback carries no key, so the modifiers are recorded here for
    // textEditorEscapeKeyPressed to check.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        lastEscapeModifiers = key.getModifiers();

    // Up, Down and Return belong to the list: the field has no lines to move between and nothing to submit.
    if (auto* browser = findParentComponentOfClass<PresetBrowser>(); browser != nullptr && browser->searchFieldKey (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // A new search text starts the list at its top row.
    scroll = 0;
    repaint();
}

void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Shift, Ctrl or Alt with Escape leaves the browser open.
    if (isPlain (searchBox.lastEscapeModifiers) && callbacks.close)
        callbacks.close();
}
}
