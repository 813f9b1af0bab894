/*
 * Lays out and paints the editor's top strip and turns its clicks into callbacks. One ToolKey is
 * made per keySpecs row, in Key order, and placed from the same table; each click reads the
 * matching std::function member at the moment it happens. The owner pushes name, tag, badge, slot
 * and undo state through the setters, and setState and setBadge repaint only the name field, and
 * only on a change. Painting layers a cached background, the logos and the name field. The mouse
 * makes the field and its badge click targets with their own tooltips and a hover outline.
 */
#include "TopBar.h"

#include "BarGlow.h"
#include "Fonts.h"
#include "KitDrawing.h"
#include "Palette.h"

namespace vesk
{
namespace
{
// One key's look, its tooltip label and sentence, and its top edge and fixed size.
struct KeySpec
{
    const char* name;
    const char* glyph; // UTF-8, null: the key shows its text
    float glyphSize;
    bool slot;
    const char* label;
    const char* sentence;
    float x; // from the left, or for the right-hand group the offset in a 900-wide bar
    bool fromRight;
    int y, w, h;
};

// Shared by both arrow keys and by the name field's own tooltip.
const char* const presetsTip = "Click the name for the list; the arrows step through.";

// In Key order.
const KeySpec keySpecs[] = {
    { "prev", "\xe2\x80\xb9", 17.0f, false, "PRESETS", presetsTip, 114.0f, false, 8, 22, 23 },
    { "next", "\xe2\x80\xba", 17.0f, false, "PRESETS", presetsTip, 424.0f, false, 8, 22, 23 },
    { "default", "\xe2\x9f\xb2", 14.0f, false, "LOAD DEFAULT", "Back to the default preset.", 452.0f, false, 8, 24, 23 },
    { "SAVE", nullptr, 15.0f, false, "SAVE", "Save over your user preset, or as a new one.", 482.0f, false, 8, 40, 23 },
    { "SAVE AS", nullptr, 15.0f, false, "SAVE AS", "Save the current settings as a new user preset.", 528.0f, false, 8, 54, 23 },
    { "undo", "\xe2\x86\xb6", 15.0f, false, "UNDO", "Undo the last change (Ctrl+Z).", 588.0f, false, 8, 28, 24 },
    { "redo", "\xe2\x86\xb7", 15.0f, false, "REDO", "Redo the last undone change (Ctrl+Y).", 622.0f, false, 8, 28, 24 },
    { "A", nullptr, 15.0f, true, "A", "Settings slot A. Click to switch.", 739.4f, true, 8, 24, 23 },
    { "B", nullptr, 15.0f, true, "B", "Settings slot B. Click to switch.", 769.3f, true, 8, 24, 23 },
    { "A > B", nullptr, 15.0f, false, "COPY", "Copy the current settings to the other slot.", 799.2f, true, 8, 52, 23 },
    { "menu", "\xe2\x98\xb0", 15.0f, false, "MENU", "Window size, preset files, sound settings, MIDI learn, tooltips, updates and help.",
      859.2f, true, 7, 29, 25 },
};
// Keeps the table in step with the Key enum, since keys are made and placed by index.
static_assert (std::size (keySpecs) == TopBar::keyCount);

const juce::Colour nameFieldFill { 0xff12100e };    // warmSlate1 darker by 0.5
const juce::Colour barFloor { 0xff110f0d };         // warmSlate1 darker by 0.6
const juce::Colour badgeFill { 0x29e4a43c };
const juce::Colour badgeRim { 0x99e4a43c };
// Where the gradient ends and the floor colour begins; the glow is applied at this row too, in
// physical pixels.
constexpr float barGradientEnd = 39.0f;

juce::Font badgeFont() { return uiFont (2, 10.0f, 0.12f); }
juce::Font tagFont() { return uiFont (1, 10.0f, 0.12f); }

// The table's literals hold UTF-8 byte escapes, so they are read as UTF-8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** The built-in monogram: two interlocking polygons in a 256-unit square. */
juce::Path builtInMonogram()
{
    const float first[][2] = { { 0, 0 }, { 187, 0 }, { 187, 158 }, { 81, 52 }, { 23, 52 }, { 23, 256 }, { 0, 256 } };
    const float second[][2] = { { 69, 98 }, { 175, 204 }, { 233, 204 }, { 233, 0 }, { 256, 0 }, { 256, 256 }, { 69, 256 } };
    juce::Path path;
    for (const auto* polygon : { &first, &second })
    {
        path.startNewSubPath ((*polygon)[0][0], (*polygon)[0][1]);
        for (size_t i = 1; i < std::size (*polygon); ++i)
            path.lineTo ((*polygon)[i][0], (*polygon)[i][1]);
        path.closeSubPath();
    }
    // Scale 0.078125 maps the 256-unit square to 20 px, and the shift then places it at x 14 to 34
    // and y 9.5 to 29.5.
    path.applyTransform (juce::AffineTransform::scale (0.078125f).translated (14.0f, 9.5f));
    return path;
}
}

TopBar::TopBar (const juce::String& name) : productName (name)
{
    for (int i = 0; i < keyCount; ++i)
    {
        const auto& spec = keySpecs[i];
        // keys fills in Key order, so keys[previous] through keys[menu] index the right key.
        auto* key = keys.add (new parts::ToolKey (spec.name, spec.slot));
        key->setTooltip (tipText (spec.label, utf8 (spec.sentence)));
        if (spec.glyph != nullptr)
            key->setGlyph (spec.glyph, spec.glyphSize);
        addAndMakeVisible (key);
    }

    // Makes a click handler that looks up the member when clicked, not when wired. Callbacks the
    // owner assigns after construction therefore still fire, and an empty one is skipped.
    const auto call = [this] (std::function<void()> TopBar::*member)
    {
        return [this, member]
        {
            if (auto& callback = this->*member)
                callback();
        };
    };
    keys[previous]->onClick = call (&TopBar::onPrev);
    keys[next]->onClick = call (&TopBar::onNext);
    keys[loadDefault]->onClick = call (&TopBar::onInit);
    keys[save]->onClick = call (&TopBar::onSave);
    keys[saveAs]->onClick = call (&TopBar::onSaveAs);
    keys[undo]->onClick = call (&TopBar::onUndo);
    keys[redo]->onClick = call (&TopBar::onRedo);
    keys[copy]->onClick = call (&TopBar::onCopy);
    keys[menu]->onClick = call (&TopBar::onMenu);
    // Both slot keys share one callback, passing 0 for A and 1 for B.
    for (const auto slot : { 0, 1 })
        keys[slotA + slot]->onClick = [this, slot]
        {
            if (onSlot)
                onSlot (slot);
        };

    // Starts with slot A lit and the copy key labelled; setSize then runs resized to place the
    // keys.
    setSlot (0, utf8 ("A \xe2\x86\x92 B"));
    setSize (1000, 40);
}

TopBar::~TopBar() = default;

parts::ToolKey& TopBar::getKey (Key key) noexcept { return *keys[key]; }
juce::Component& TopBar::menuKey() noexcept { return *keys[menu]; }

void TopBar::setState (const juce::String& name, const juce::String& tag)
{
    if (name == presetName && tag == sourceTag)
        return;
    presetName = name;
    sourceTag = tag;
    repaintNameField();
}

void TopBar::setSlot (int slot, const juce::String& label)
{
    activeSlot = slot;
    // Set without sending a notification; both toggles follow slot, so a value other than 0 or 1
    // lights neither key.
    keys[slotA]->setToggleState (slot == 0, juce::dontSendNotification);
    keys[slotB]->setToggleState (slot == 1, juce::dontSendNotification);
    // The label is stored even while "COPIED" shows, so showCopied's timer restores the latest
    // label.
    copyLabel = label;
    if (keys[copy]->getButtonText() != "COPIED")
        keys[copy]->setButtonText (label);
}

void TopBar::setBadge (const juce::String& text)
{
    if (text == badge)
        return;
    badge = text;
    repaintNameField();
}

void TopBar::setUndoRedo (bool canUndo, bool canRedo)
{
    keys[undo]->setEnabled (canUndo);
    keys[redo]->setEnabled (canRedo);
}

void TopBar::setLogos (std::unique_ptr<juce::Drawable> newMonogram, std::unique_ptr<juce::Drawable> newWordmark)
{
    // A null drawable makes painting fall back to the built-in monogram, or to productName drawn
    // as text.
    monogram = std::move (newMonogram);
    wordmark = std::move (newWordmark);
    repaint();
}

void TopBar::showCopied()
{
    keys[copy]->setButtonText ("COPIED");
    // The SafePointer makes the delayed restore do nothing if the bar was deleted within the 900
    // ms.
    juce::Timer::callAfterDelay (900, [safe = juce::Component::SafePointer<TopBar> (this)]
    {
        if (auto* bar = safe.getComponent())
            bar->keys[copy]->setButtonText (bar->copyLabel);
    });
}

juce::Rectangle<float> TopBar::badgeBounds() const
{
    if (badge.isEmpty())
        return {};
    // The badge is its text width plus 8 px on each side, and it ends 5 px inside the name field's
    // right edge. Text 40 px wide gives a 56 px badge from x 356.9 to 412.9.
    const auto b = badgeFont().getStringWidthFloat (badge) + 16.0f;
    return { 412.9f - b, 11.5f, b, 16.0f };
}

void TopBar::repaintNameField() { repaint (nameFieldBounds().getSmallestIntegerContainer()); }

void TopBar::updateHover (juce::Point<float> position)
{
    const auto inside = nameFieldBounds().contains (position);
    // The cursor is set on every move, but a repaint happens only when the pointer crosses the
    // field's edge.
    setMouseCursor (inside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (inside != hovering)
    {
        hovering = inside;
        repaintNameField();
    }
}

void TopBar::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }
// A point outside every area clears the hover outline when the mouse leaves.
void TopBar::mouseExit (const juce::MouseEvent&) { updateHover ({ -1.0f, -1.0f }); }

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    // Right-button releases and drags end without a callback.
    if (e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;

    // The badge lies inside the name field and wins.
    if (badgeBounds().contains (e.position))
    {
        if (onBadge)
            onBadge();
    }
    else if (nameFieldBounds().contains (e.position))
    {
        if (onPresets)
            onPresets();
    }
}

juce::String TopBar::getTooltip()
{
    // The tooltip follows the mouse position: the badge and the name field give different texts,
    // and anywhere else gives an empty string.
    const auto position = getMouseXYRelative().toFloat();
    if (badgeBounds().contains (position))
        return tipText ("UPDATE", "A newer version is available: what is new, and the download link.");
    if (nameFieldBounds().contains (position))
        return tipText ("PRESETS", presetsTip);
    return {};
}

void TopBar::resized()
{
    const auto w = (float) getWidth();
    for (int i = 0; i < keyCount; ++i)
    {
        const auto& spec = keySpecs[i];
        // Right-hand keys keep their distance from the right edge. At width 1000, slot A's 739.4
        // becomes 839.4, rounded to 839; at width 900 they sit at their table x.
        const auto x = spec.fromRight ? juce::roundToInt (w - 900.0f + spec.x) : (int) spec.x;
        keys[i]->setBounds (x, spec.y, spec.w, spec.h);
    }
}

void TopBar::paint (juce::Graphics& g)
{
    paintBackground (g);
    paintLogos (g);
    paintNameField (g);
}

void TopBar::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The cache is kept in physical pixels so it stays sharp on scaled displays. It is rebuilt
    // when missing or when the scale or physical width changes: 1000 px at scale 2 gives a 2000 by
    // 80 image.
    if (! background.isValid() || ! juce::approximatelyEqual (s, backgroundScale)
        || background.getWidth() != juce::roundToInt (w * s))
    {
        background = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (w * s)), juce::jmax (1, juce::roundToInt (h * s)),
                                  true, juce::SoftwareImageType());
        {
            juce::Graphics ig (background);
            ig.addTransform (juce::AffineTransform::scale (s));
            ig.setGradientFill (juce::ColourGradient (palette::warmSlate2, 0.0f, 0.0f, palette::warmSlate1, 0.0f, barGradientEnd, false));
            ig.fillRect (0.0f, 0.0f, w, h);
            ig.setColour (barFloor);
            // Everything below row 39 takes the flat floor colour; at height 40 that is one row.
            ig.fillRect (0.0f, barGradientEnd, w, h - barGradientEnd);
        }
        applyBarGlow (background, juce::roundToInt (barGradientEnd * s));
        backgroundScale = s;
        ++backgroundBuilds;
    }

    g.drawImage (background, { 0.0f, 0.0f, w, h });
}

void TopBar::paintLogos (juce::Graphics& g)
{
    // The previous key's left edge bounds the wordmark, so its space follows the layout: with that
    // key at x 114, the wordmark gets x 44 to 108.
    const auto previousX = (float) keys[previous]->getX();

    if (monogram != nullptr)
        monogram->drawWithin (g, { 12.0f, 7.5f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
    else
    {
        g.setColour (palette::warmPaper);
        g.fillPath (builtInMonogram());
    }

    if (wordmark != nullptr)
        wordmark->drawWithin (g, { 44.0f, 11.0f, juce::jmax (previousX - 50.0f, 0.0f), 17.0f },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    else
    {
        g.setColour (palette::warmPaper);
        g.setFont (uiFont (2, 16.0f, 0.08f));
        // Without a wordmark, the product name is fitted on one line, squeezed down to 70% width
        // if it is too long.
        g.drawFittedText (productName, { 44, 8, juce::roundToInt (previousX - 50.0f), 23 }, juce::Justification::centredLeft, 1, 0.7f);
    }
}

void TopBar::paintNameField (juce::Graphics& g)
{
    const auto field = nameFieldBounds();
    juce::Path shape;
    shape.addRoundedRectangle (field, 3.0f);
    g.setColour (nameFieldFill);
    g.fillPath (shape);
    drawInnerShadow (g, shape, juce::Colours::black, 0.0f, 1.0f, 3.0f);
    g.setColour (hovering ? palette::warmSlate4 : palette::warmSlate3);
    // The outline sits half a pixel inside the field so its 1 px stroke lies within the fill; it
    // brightens while hovered.
    g.drawRoundedRectangle (142.4f, 7.0f, 275.0f, 25.0f, 3.0f, 1.0f);

    const auto badgeArea = badgeBounds();
    // The tag ends 10 px inside the field when there is no badge, else 8 px left of the badge; an
    // empty tag takes no width.
    const auto tagRight = badgeArea.isEmpty() ? 407.9f : badgeArea.getX() - 8.0f;
    const auto tagWidth = sourceTag.isEmpty() ? 0.0f : tagFont().getStringWidthFloat (sourceTag) + 8.0f;
    const auto tagX = tagRight - tagWidth;
    g.setColour (palette::warmSlate6);
    g.setFont (tagFont());
    g.drawText (sourceTag, juce::Rectangle<float> (tagX, 6.5f, tagWidth, 26.0f), juce::Justification::centredRight, false);

    g.setColour (palette::warmPaper);
    g.setFont (uiFont (1, 12.5f, 0.06f));
    // The name starts 13 px into the field and stops 4 px before the tag, elided when too long.
    // With a tag measuring 30 px (38 with padding) and no badge, the name runs from 154.9 to
    // 365.9.
    g.drawText (presetName, juce::Rectangle<float> (154.9f, 6.5f, juce::jmax (tagX - 158.9f, 0.0f), 26.0f),
                juce::Justification::centredLeft, true);

    if (badgeArea.isEmpty())
        return;

    g.setColour (badgeFill);
    g.fillRoundedRectangle (badgeArea, 4.0f);
    g.setColour (badgeRim);
    g.drawRoundedRectangle (badgeArea.getX() + 0.5f, badgeArea.getY() + 0.5f, juce::jmax (badgeArea.getWidth() - 1.0f, 0.0f),
                            juce::jmax (badgeArea.getHeight() - 1.0f, 0.0f), 4.0f, 1.0f);
    const auto textWidth = badgeFont().getStringWidthFloat (badge);
    g.setColour (palette::straw);
    g.setFont (badgeFont());
    // The box starts half the text width left of the badge centre and is left-justified, which
    // centres the text, with 4 px to spare.
    g.drawText (badge, juce::Rectangle<float> (badgeArea.getCentreX() - textWidth / 2.0f, badgeArea.getY(), textWidth + 4.0f, badgeArea.getHeight()),
                juce::Justification::centredLeft, false);
}
}
