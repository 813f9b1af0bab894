/*
 * Builds the quick-start page: a grid of preset tiles, two keys and a start-up toggle, and draws
 * its own headings and tile texts. Selection is a single index that hover, click and the arrow
 * keys change through select(), which repaints. startSelected() hands the chosen tile's preset to
 * the start callback and then calls close. Every text the panel paints comes from textRuns(),
 * rebuilt on each paint, so measuring and drawing use the same runs. Tile positions come from the
 * static tileBounds(), which hit-testing, painting and text placement all share.
 */
#include "QuickStartPanel.h"

#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/KitDrawing.h"
#include "vesk/ui/TextWrap.h"

namespace ostival::ui
{
namespace
{
// Tile size in pixels. tileBounds steps 352 across and 146 down, which leaves an 18-pixel gutter
// each way.
constexpr int tileWidth = 334, tileHeight = 128;

// With two lines of 18 per block, the description from y+42 ends at y+78 and the summary from y+84
// ends at y+120, inside the 128-high tile. textWidth is the tile width less 22 on the left and 18
// on the right.
constexpr float lineHeight = 18.0f;
constexpr float textWidth = 294.0f;
constexpr int maxLines = 2;

/** A run as wide as its text (plus 4) at (x, y), as the headings are drawn. */
QuickStartPanel::TextRun runAt (const juce::String& text, const juce::Font& font, float x, float y, float height, juce::Colour colour)
{
    // The area is the measured width plus 4, so it is never narrower than its text. paint draws
    // with ellipses allowed, and that would shorten a run that did not fit.
    return { text, font, { x, y, font.getStringWidthFloat (text) + 4.0f, height }, colour };
}

/** text in lines of textWidth from (x, y), broken at separator, at most maxLines; what a third line would hold is
    cut with an ellipsis. */
void addLines (std::vector<QuickStartPanel::TextRun>& runs, const juce::String& text, const juce::Font& font, float x, float y,
               juce::Colour colour, const juce::String& separator = " ")
{
    auto lines = vesk::wrapText (text, font, textWidth, separator);
    if (lines.size() > maxLines)
    {
        // joinIntoString from index maxLines-1 folds the second line and everything after it into
        // the second line. For example, a wrap of a, b, c sets lines[1] to "b c", and removing
        // from index 2 leaves a and "b c". That merged line is wider than textWidth, so paint's
        // drawText ends it with an ellipsis.
        lines.set (maxLines - 1, lines.joinIntoString (separator, maxLines - 1));
        lines.removeRange (maxLines, lines.size());
    }
    // Each line is a full textWidth run, one lineHeight below the line before it.
    for (int i = 0; i < lines.size(); ++i)
        runs.push_back ({ lines[i], font, { x, y + lineHeight * (float) i, textWidth, lineHeight }, colour });
}

// The name stands where the logo would: it keeps to the logo's room, clear of the heading beside it.
juce::Font brandFont()
{
    // The logo's room runs from x 30 to 12 short of the heading at 176, which is 134 pixels.
    constexpr float room = 176.0f - 30.0f - 12.0f;
    auto size = 34.0f;
    auto font = vesk::uiFont (2, size, 0.04f);
    // Shrinks one point at a time until the name fits or the size reaches 12. At 12 the font is
    // used as it is, even if the name is still wider than the room.
    while (font.getStringWidthFloat (QuickStartPanel::productName) > room && size > 12.0f)
        font = vesk::uiFont (2, size -= 1.0f, 0.04f);
    return font;
}

// A key pressed with Shift, Ctrl or Alt makes keyPressed return false, which leaves the key to
// other handlers.
bool withoutModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}
}

// An unticked box gets a faint white fill with an outline, and the fill is brighter under the
// mouse. A ticked box gets a solid fill with a white tick. The enabled and down states do not
// change the drawing.
void QuickStartPanel::Check::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                          bool ticked, bool, bool highlighted, bool)
{
    // Inset by 1 so the 1-pixel outline sits inside the given area. The clamps keep a tiny area
    // from giving a negative size.
    const juce::Rectangle<float> box (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    if (! ticked)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x2e : 0x1a)));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
        return;
    }

    g.setColour (juce::Colour (0xffd6a445));
    g.fillRoundedRectangle (box, 3.0f);

    const auto bx = box.getX(), by = box.getY(), bw = box.getWidth(), bh = box.getHeight();
    juce::Path tick;
    // The tick's three points are fractions of the box, so the tick scales with the toggle's
    // height.
    tick.startNewSubPath (bx + 0.24f * bw, by + 0.5f * bh);
    tick.lineTo (bx + 0.43f * bw, by + bh - 0.27f * bh);
    tick.lineTo (bx + bw - 0.2f * bw, by + 0.27f * bh);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// selected is clamped into the tile range. An initial index of 9 with six tiles gives 5, and with
// no tiles it is 0, which startSelected's range check rejects.
QuickStartPanel::QuickStartPanel (std::vector<Tile> tileList, int initialIndex, Callbacks cbs, std::unique_ptr<juce::Drawable> logoDrawable)
    : tiles (std::move (tileList)),
      selected (juce::jlimit (0, juce::jmax ((int) tiles.size() - 1, 0), initialIndex)),
      callbacks (std::move (cbs)),
      logo (std::move (logoDrawable))
{
    startKey.primary = true;
    startKey.textSize = browseKey.textSize = smallTextSize;
    setWantsKeyboardFocus (true);

    startupToggle.setLookAndFeel (&check);
    startupToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xfff7f1e7));
    // The start-up setting is asked for once, here.
    startupToggle.setToggleState (callbacks.showAtStartup ? callbacks.showAtStartup() : true, juce::dontSendNotification);

    // The toggle and both keys test their callback before calling it, so any of those callbacks
    // may be left empty.
    startupToggle.onClick = [this]
    {
        if (callbacks.setShowAtStartup)
            callbacks.setShowAtStartup (startupToggle.getToggleState());
    };
    browseKey.onClick = [this]
    {
        if (callbacks.browseAll)
            callbacks.browseAll();
    };
    startKey.onClick = [this] { startSelected(); };

    addAndMakeVisible (browseKey);
    addAndMakeVisible (startKey);
    addAndMakeVisible (startupToggle);
    // The fixed size that resized, tileBounds and paint are laid out for.
    setSize (1100, 470);
}

// Must run before the Callbacks are passed to the constructor, because the constructor reads
// showAtStartup only once. The lambdas capture nothing, so they stay valid after the panel is
// gone.
void QuickStartPanel::bindStartupSetting (Callbacks& cbs)
{
    using vesk::settings::keys::quickStartAtStartup;
    cbs.showAtStartup = [] { return vesk::settings::readBool (quickStartAtStartup); };
    cbs.setShowAtStartup = [] (bool on) { vesk::settings::write (quickStartAtStartup, on); };
}

// check is declared after startupToggle, so it is destroyed first. Detaching the look here keeps
// the toggle from holding a look-and-feel that no longer exists.
QuickStartPanel::~QuickStartPanel()
{
    // The look goes before the toggle that uses it.
    startupToggle.setLookAndFeel (nullptr);
}

void QuickStartPanel::startSelected()
{
    // isPositiveAndBelow also guards an empty tile list, where selected is 0. close runs whether
    // or not a preset was started.
    if (juce::isPositiveAndBelow (selected, (int) tiles.size()) && callbacks.start)
        callbacks.start (tiles[(size_t) selected].presetName);
    if (callbacks.close)
        callbacks.close();
}

juce::Rectangle<int> QuickStartPanel::tileBounds (int index)
{
    // Three columns: index 4 gives x = 30 + 352 = 382 and y = 112 + 146 = 258. The index is not
    // bounded, so a seventh tile or later would land on further rows below the second.
    return { 30 + 352 * (index % 3), 112 + 146 * (index / 3), tileWidth, tileHeight };
}

int QuickStartPanel::tileAt (juce::Point<int> point) const
{
    // A linear search over every tile's bounds. Gaps between tiles and points outside the grid
    // give -1.
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tileBounds (i).contains (point))
            return i;
    return -1;
}

void QuickStartPanel::select (int index)
{
    selected = index;
    repaint();
}

// Hover moves the selection, so the mouse, the keyboard and START all act on the same tile. It
// repaints only when the tile under the pointer differs from the selected one.
void QuickStartPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto tile = tileAt (e.getPosition());
    if (tile >= 0 && tile != selected)
        select (tile);
}

void QuickStartPanel::mouseDown (const juce::MouseEvent& e)
{
    if (const auto tile = tileAt (e.getPosition()); tile >= 0)
        select (tile);
}

// The first click of the double click has already selected the tile under the pointer in
// mouseDown, so this starts that tile. A double click on a gap does nothing.
void QuickStartPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (tileAt (e.getPosition()) >= 0)
        startSelected();
}

bool QuickStartPanel::keyPressed (const juce::KeyPress& key)
{
    const auto n = (int) tiles.size();
    // Returning false passes the key on to the parent, both when there are no tiles and for any
    // modified key.
    if (n == 0 || ! withoutModifiers (key))
        return false;

    const auto code = key.getKeyCode();
    // Arrow keys wrap by modulo n. With six tiles, left from 0 gives (0 + 5) % 6 = 5 and right
    // from 5 gives 0. Up or down from 1 gives 4, and from 4 gives 1.
    if (code == juce::KeyPress::returnKey)
        startSelected();
    else if (code == juce::KeyPress::leftKey)
        select ((selected + n - 1) % n);
    else if (code == juce::KeyPress::rightKey)
        select ((selected + 1) % n);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        select ((selected + 3) % n); // two rows of three: either way lands on the other row
    else
        return false;
    // Only handled keys reach this point, and true stops them from going further.
    return true;
}

void QuickStartPanel::resized()
{
    // Fixed positions in the 1100 x 470 panel. BROWSE ALL is placed from START's x at 960 − 164 =
    // 796, leaving 12 pixels between the two keys.
    startupToggle.setBounds (26, 418, 200, 26);
    startKey.setBounds (960, 412, 110, 38);
    browseKey.setBounds (startKey.getX() - 164, 412, 152, 38);
}

void QuickStartPanel::paint (juce::Graphics& g)
{
    // The accent colour used by the tick and the selected tile, fading to transparent over the top
    // 60 pixels behind the logo and headings.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x29d6a445), 0.0f, juce::Colour (0x00d6a445), 60.0f));
    g.fillRect (0, 0, 1100, 60);

    // With no logo, textRuns draws the product name in the logo's place.
    if (logo != nullptr)
        logo->drawWithin (g, { 30.0f, 16.0f, 122.0f, 49.0f },
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    // Tile plates are drawn first and every text run over them, so no fill covers a text.
    for (int i = 0; i < (int) tiles.size(); ++i)
        paintTile (g, i);

    for (const auto& run : textRuns())
    {
        g.setColour (run.colour);
        g.setFont (run.font);
        // The final true allows ellipses, which is what ends an over-long second line from
        // addLines.
        g.drawText (run.text, run.area, juce::Justification::centredLeft, true);
    }
}

std::vector<QuickStartPanel::TextRun> QuickStartPanel::textRuns() const
{
    std::vector<TextRun> runs;
    if (logo == nullptr)
        runs.push_back (runAt (productName, brandFont(), 30.0f, 22.0f, 40.0f, juce::Colour (0xffe6ddc8)));
    runs.push_back (runAt ("QUICK START", vesk::uiFont (1, 22.0f, 0.18f), 176.0f, 26.0f, 32.0f, juce::Colour (0xfff7f1e7)));
    runs.push_back (runAt ("Pick a starting point. Every tile is a factory preset you can tweak and save.",
                           vesk::uiFont (5, smallTextSize, 0.0f), 30.0f, 72.0f, 24.0f, juce::Colour (0xffe4dcd0)));

    for (int i = 0; i < (int) tiles.size(); ++i)
        addTileRuns (runs, i);

    // Centred at 490, between the toggle and the keys.
    const auto footerFont = vesk::uiFont (5, smallTextSize, 0.02f);
    const auto footer = juce::String ("Click the ") + productName + " logo to open this again";
    // Centred on 490: the run starts half the footer's measured width left of that point.
    runs.push_back (runAt (footer, footerFont, 490.0f - footerFont.getStringWidthFloat (footer) * 0.5f, 419.0f, 24.0f,
                           juce::Colour (0xffb5a07f)));
    return runs;
}

void QuickStartPanel::addTileRuns (std::vector<TextRun>& runs, int index) const
{
    const auto& tile = tiles[(size_t) index];
    const auto r = tileBounds (index).toFloat();
    // Texts start 22 in from the tile's left edge. The title, description and summary sit 12, 42
    // and 84 below the tile's top.
    const auto x = r.getX() + 22.0f, y = r.getY();

    runs.push_back (runAt (tile.title, vesk::uiFont (1, 21.0f, 0.1f), x, y + 12.0f, 28.0f, juce::Colour (0xfff7f1e7)));
    addLines (runs, tile.description, vesk::uiFont (5, smallTextSize, 0.0f), x, y + 42.0f, juce::Colour (0xd9f7f1e7));
    // On the selected tile the summary takes the accent: near-black ink would vanish on its dark fill.
    // A summary breaks between its settings, never inside one ("HPF 68").
    addLines (runs, tile.summary, vesk::uiFont (5, smallTextSize, 0.02f), x, y + 84.0f,
              juce::Colour (index == selected ? 0xffd6a445 : 0xffb5a07f), juce::String::fromUTF8 (" \xc2\xb7 "));
}

// Draws only the tile's plate and border. The tile's text comes from textRuns.
void QuickStartPanel::paintTile (juce::Graphics& g, int index)
{
    const auto r = tileBounds (index);
    const auto x = (float) r.getX(), y = (float) r.getY();
    const bool isSelected = index == selected;

    g.setColour (juce::Colour (isSelected ? 0xe0263049 : 0xd00c1120));
    g.fillRoundedRectangle (r.toFloat(), 6.0f);
    if (isSelected)
    {
        g.setColour (juce::Colour (0xffd6a445));
        // The 0.5 offset and the 333 x 127 size put the stroke on pixel centres inside the 334 x
        // 128 fill. The selected tile gets the thicker accent border.
        g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, 333.0f, 127.0f }, 6.0f, 1.5f);
    }
    else
    {
        g.setColour (juce::Colour (0x1fffffff));
        g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, 333.0f, 127.0f }, 6.0f, 1.0f);
    }
}
}
