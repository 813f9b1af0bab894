/*
 * Draws an about card: a brand panel on the left with a monogram, a wordmark or the name, and a
 * tagline, and a right column with key and value rows, a row of three buttons and a footer. All
 * content comes from the AboutInfo it is built with, whose callbacks run the update check, open
 * the manual and report the update status. refreshLines rebuilds the rows from that info and the
 * card's checking state. Because the button row sits below the rows, it lays out and repaints
 * after each rebuild. startCheck drives the one asynchronous path: it marks the card as checking,
 * and the answer, if the card still exists, clears that mark and refreshes again.
 */
#include "AboutCard.h"

#include "Fonts.h"
#include "GlassStyle.h"
#include "Launcher.h"
#include "Palette.h"

namespace vesk
{
namespace
{
// columnX is where the right column begins, 40 px past the brand panel's width.
constexpr int columnX = 380, rowHeight = 36, panelWidth = 340;

// Used in resized to measure each button's label.
juce::Font keyFont() { return uiFont (2, 14.0f, 0.08f); }

void drawCentred (juce::Graphics& g, const std::shared_ptr<juce::Drawable>& drawable, juce::Rectangle<float> area, float opacity)
{
    drawable->drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
}

// Gives the logo's width when drawn 22 px high with its aspect kept: bounds of 100 by 50 give 44.
// It returns zero without a logo or with no height, and the footer text then gets the whole column
// apart from its 20 px gap.
float logoWidth (const std::shared_ptr<juce::Drawable>& logo)
{
    if (logo == nullptr)
        return 0.0f;
    const auto bounds = logo->getDrawableBounds();
    return bounds.getHeight() > 0.0f ? 22.0f * bounds.getWidth() / bounds.getHeight() : 0.0f;
}
}

void AboutCard::Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Inset by 1 px on each side and clamped at zero, so a tiny button never gets a negative size.
    const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0), (float) juce::jmax (getHeight() - 2, 0));
    if (accent == nullptr)
        return drawGlassPanel (g, box, getButtonText(), highlighted, down, isEnabled(), false, false, 14.0f);

    drawAccentPanel (g, box, getButtonText(), *accent, highlighted, down, isEnabled(), 14.0f);
}

AboutCard::AboutCard (AboutInfo aboutInfo) : info (std::move (aboutInfo))
{
    // checkKey's accent points into info, a member of this card.
    checkKey.accent = &info.accent;
    checkKey.setTooltip ("Look for a newer version now");
    manualKey.setTooltip ("Open the user manual");
    webKey.setTooltip ("Open " + juce::String (webDomain).toLowerCase() + " in your browser");

    checkKey.onClick = [this] { startCheck(); };
    manualKey.onClick = [this] { openManualPage(); };
    webKey.onClick = [this] { Launcher::openWebLink (info.webUrl); };

    for (auto* key : { &checkKey, &manualKey, &webKey })
        addAndMakeVisible (key);
    // Builds the first rows, sets checkKey's enabled state and places the keys.
    refreshLines();
}

AboutCard::~AboutCard() = default;

void AboutCard::startCheck()
{
    // Ignores a click while a check is still running, and does nothing when no checkNow callback
    // was given.
    if (! info.checkNow || checking)
        return;
    checking = true;
    checkMessage = {};
    refreshLines();

    // No time-out: the answer comes once; a card closed meanwhile simply drops it.
    info.checkNow ([card = SafePointer<AboutCard> (this)] (const juce::String& text)
                   {
                       if (card == nullptr)
                           return;
                       // The answer's text shows only while updateStatus reports none of the
                       // states refreshLines names.
                       card->checking = false;
                       card->checkMessage = text;
                       card->refreshLines();
                   });
}

void AboutCard::openManualPage()
{
    // An openManual callback takes precedence over manualUrl; with neither, the key does nothing.
    if (info.openManual)
        info.openManual();
    else if (info.manualUrl.isNotEmpty())
        Launcher::openWebLink (info.manualUrl);
}

void AboutCard::refreshLines()
{
    // The status is asked for again on every refresh.
    update = info.updateStatus ? info.updateStatus() : AboutUpdate {};

    // Version "2.1" with build 40 gives "2.1 (build 40)", then a separator and "64-bit"; a build
    // of 0 or less is left out.
    auto version = info.version;
    if (info.build > 0)
        version << " (build " << info.build << ")";
    version << juce::String::fromUTF8 (" \xc2\xb7 ") << "64-bit";

    Line updates { "Updates", {}, false };
    // Checking outranks any status. Only status 2 highlights the row, and checkMessage appears
    // only when the status is none of 1, 2 or 3.
    if (checking)
        updates.value = "Checking...";
    else if (update.status == 2)
        updates = { "Updates", "Version " + update.version + " available", true };
    else if (update.status == 1)
        updates.value = "Up to date";
    else if (update.status == 3)
        updates.value = "Could not check";
    else
        updates.value = checkMessage.isNotEmpty() ? checkMessage : juce::String ("Not checked");

    lines = { { "Version", version, false }, updates };
    // Disabled while a check runs, in step with the guard in startCheck.
    checkKey.setEnabled (! checking);
    // rowsTop and the key row depend on how many lines there are.
    resized();
    repaint();
}

// A width of 760 gives 760 − 380 − 36 = 344.
int AboutCard::rightColumnWidth() const { return juce::jmax (juce::jmax (getWidth() - columnX, 0) - 36, 0); }

int AboutCard::rowsTop() const
{
    const auto n = (int) lines.size();
    // Centres the rows and what lies below them in the height; 218 px are set aside besides the
    // rows, and the top never rises above 52. At height 480 with two rows, (480 − 72 − 218) / 2 =
    // 95, so the rows start at 147.
    return 52 + juce::jmax ((getHeight() - rowHeight * n - 218) / 2, 0);
}

void AboutCard::resized()
{
    // The keys sit 28 px below the last row: 147 + 72 + 28 = 247 in the example above.
    const auto y = rowsTop() + rowHeight * (int) lines.size() + 28;
    auto x = columnX;
    for (auto* key : { &checkKey, &manualKey, &webKey })
    {
        // A hidden key takes no room, so the visible ones close up from columnX.
        if (! key->isVisible())
            continue;
        // Each key is its label's width rounded up plus 40 px, with a 10 px gap after it.
        const auto w = (int) std::ceil (keyFont().getStringWidthFloat (key->getButtonText())) + 40;
        key->setBounds (x, y, w, 36);
        x += w + 10;
    }
}

juce::StringArray AboutCard::footerLines() const { return { makerLine, info.credit, otherTrademarks }; }

// The footer starts 84 px above the bottom with 18 px per line, and each line leaves room for the
// logo plus a 20 px gap. At height 480 the lines start at 396, 414 and 432.
juce::Rectangle<float> AboutCard::footerLineBounds (int line) const
{
    const auto fy = (float) (getHeight() - 84);
    return { (float) columnX, fy + 18.0f * (float) line, (float) rightColumnWidth() - logoWidth (info.makerLogo) - 20.0f, 18.0f };
}

juce::Rectangle<float> AboutCard::footerRuleBounds() const
{
    // A 1 px rule, 12 px above the first footer line.
    return { (float) columnX, (float) (getHeight() - 84 - 12), (float) rightColumnWidth(), 1.0f };
}

void AboutCard::paint (juce::Graphics& g)
{
    paintBrand (g);
    paintRows (g);
    paintFooter (g);
}

void AboutCard::paintBrand (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    {
        // The clip to the card's outline with 16 px corners lasts only for this block, so only the
        // panel's fills and its edge line are rounded off.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);
        g.reduceClipRegion (outline);

        const juce::Rectangle<float> panel (0.0f, 0.0f, (float) panelWidth, h);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xeb3d352c), 0.0f, 0.0f, juce::Colour (0x8c1c1816), (float) panelWidth, h, false));
        g.fillRect (panel);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x0ff3dfae), 0.0f, juce::Colour (0x00f3dfae), h / 2.0f));
        g.fillRect (panel);
        g.setColour (juce::Colour (0x1af3dfae));
        // A 1 px line on the panel's right edge divides it from the right column.
        g.fillRect (juce::Rectangle<float> ((float) panelWidth - 1.0f, 0.0f, 1.0f, h));
    }

    // Without a monogram, the word area's top sits 38 px above the middle. With one, the monogram
    // starts 115 px above the middle and the word area 154 px below the monogram's top. At height
    // 480 that gives the monogram at 125 to 253, the word area at 279 to 319 and the tagline at
    // 335 to 355.
    const auto half = (float) (getHeight() / 2);
    auto y = half - 38.0f;
    if (info.monogram != nullptr)
    {
        y = half - 115.0f;
        // x 36 and width 268 centre these areas in the 340 px panel.
        drawCentred (g, info.monogram, { 36.0f, y, 268.0f, 128.0f }, 1.0f);
        y += 154.0f;
    }

    const juce::Rectangle<float> wordArea (36.0f, y, 268.0f, 40.0f);
    if (info.wordmark != nullptr)
    {
        drawCentred (g, info.wordmark, wordArea, 1.0f);
    }
    else
    {
        g.setFont (uiFont (3, 40.0f, 0.06f));
        g.setColour (juce::Colour (0xfff7f1e7));
        g.drawText (info.name, wordArea, juce::Justification::centred, false);
    }

    g.setFont (uiFont (1, 15.0f, 0.16f));
    g.setColour (juce::Colour (0xffcec0aa));
    // x 12 and width 316 keep the tagline centred in the same panel.
    g.drawText (info.tagline, juce::Rectangle<float> (12.0f, y + 56.0f, 316.0f, 20.0f), juce::Justification::centred, false);
}

void AboutCard::paintRows (juce::Graphics& g)
{
    const auto rightW = (float) rightColumnWidth();
    // The key takes 34% of the right column and the value the rest.
    const auto keyW = rightW * 0.34f;
    const auto top = rowsTop();

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto y = (float) (top + rowHeight * (int) i);
        const auto& line = lines[i];

        g.setFont (uiFont (1, 15.0f, 0.04f));
        g.setColour (juce::Colour (0xffb5a07f));
        g.drawText (line.key, juce::Rectangle<float> ((float) columnX, y, juce::jmax (keyW, 0.0f), (float) rowHeight),
                    juce::Justification::centredLeft, false);

        g.setFont (uiFont (1, 16.0f, 0.03f));
        g.setColour (juce::Colour (line.highlight ? 0xfff5deae : 0xfff7f1e7));
        const auto valueArea = juce::Rectangle<float> ((float) columnX + keyW, y, juce::jmax (rightW - keyW, 0.0f), (float) rowHeight);
        // Kept to one line, the value shrinks to 90% before being cut short.
        g.drawFittedText (line.value, valueArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.9f);

        g.setColour (juce::Colour (0x17f3dfae));
        // The rule lies on the bottom pixel row of each 36 px row.
        g.fillRect (juce::Rectangle<float> ((float) columnX, y + 35.0f, rightW, 1.0f));
    }
}

void AboutCard::paintFooter (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x1af3dfae));
    g.fillRect (footerRuleBounds());

    // The logo is right-aligned to the column's edge, 16 px into the footer, at 85% opacity.
    if (const auto lw = logoWidth (info.makerLogo); lw > 0.0f)
        drawCentred (g, info.makerLogo,
                     { (float) (columnX + rightColumnWidth()) - lw, (float) (getHeight() - 84 + 16), lw, 22.0f }, 0.85f);

    const auto texts = footerLines();
    g.setFont (uiFont (1, 13.0f, 0.03f));
    for (int i = 0; i < texts.size(); ++i)
    {
        // The first footer line is drawn brighter, and any line too long for its bounds ends with
        // an ellipsis.
        g.setColour (juce::Colour (i == 0 ? 0xffcec0aa : 0xffb5a07f));
        g.drawText (texts[i], footerLineBounds (i), juce::Justification::centredLeft, true);
    }
}
}
