/*
 * Draws a frosted card over a parent component and closes it on request. The constructor snapshots
 * and blurs the parent once. resized centres the card and places the content and the close key in
 * it. paint layers the dimming, a shadow, the blurred backdrop clipped to the card, a tint, a
 * gradient and a rim. A press outside the card, plain Escape or the close key all end in the
 * owner's onClose.
 */
#include "GlassOverlay.h"

#include "Blur.h"
#include "GlassStyle.h"
#include "Palette.h"

namespace vesk
{
namespace
{
constexpr float cardCorner = 16.0f;

juce::Rectangle<float> insetRim (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) };
}
}

GlassOverlay::GlassOverlay (juce::Component& parent, std::unique_ptr<juce::Component> contentToShow, juce::Point<int> size,
                            std::function<void()> closeAction)
    : onClose (std::move (closeAction)), content (std::move (contentToShow)), cardSize (size)
{
    // The snapshot is taken before the owner adds the overlay, so the overlay itself is not in it.
    // Later changes to the parent never reach it.
    backdrop = blurSnapshot (parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f));

    if (content != nullptr)
        addAndMakeVisible (*content);
    addAndMakeVisible (closeButton);
    // onClose is read at click time, so a later reassignment still applies.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    setWantsKeyboardFocus (true);
}

GlassOverlay::~GlassOverlay() = default;

juce::Image GlassOverlay::blurSnapshot (const juce::Image& snapshot) { return vesk::blurSnapshot (snapshot); }

void GlassOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Until resized has run, cardBounds is empty and every press counts as outside the card.
    if (! cardBounds.contains (e.getPosition()) && onClose)
        onClose();
}

bool GlassOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Any other key, or Escape with Shift, Ctrl or Alt held, is left unhandled for the components
    // above.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || ! onClose)
        return false;
    onClose();
    return true;
}

void GlassOverlay::resized()
{
    // The card is centred using integer halves: an 800 by 600 overlay with a 400 by 300 card
    // places it at (200, 150).
    cardBounds = { getWidth() / 2 - cardSize.x / 2, getHeight() / 2 - cardSize.y / 2, cardSize.x, cardSize.y };
    if (content != nullptr)
        content->setBounds (cardBounds);
    // The close key is a 28-point square, set 14 in from the card's right edge and 14 down from
    // its top.
    closeButton.setBounds (cardBounds.getRight() - 42, cardBounds.getY() + 14, 28, 28);
}

void GlassOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x59000000));

    const auto card = cardBounds.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (card, cardCorner);

    juce::DropShadow (juce::Colour (0x73000000), 30, { 0, 8 }).drawForPath (g, shape);
    // The backdrop is smaller than the overlay and is stretched up to fill it.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (backdrop.isValid())
    {
        // Scaled to the whole overlay, so the card shows exactly what lies behind it.
        g.setFillType (juce::FillType (backdrop, juce::AffineTransform::scale ((float) getWidth() / (float) backdrop.getWidth(),
                                                                                (float) getHeight() / (float) backdrop.getHeight())));
        g.fillPath (shape);
    }

    g.setColour (palette::warmSlate2.withAlpha (glassOpacity()));
    g.fillPath (shape);

    g.setGradientFill (juce::ColourGradient (tint (0x0f / 255.0f), 0.0f, card.getY(), palette::cream.withAlpha ((juce::uint8) 0),
                                             0.0f, card.getBottom(), false));
    g.fillPath (shape);

    g.setColour (palette::cream.withAlpha ((juce::uint8) 0x24));
    g.drawRoundedRectangle (insetRim (card), cardCorner, 1.0f);
}

GlassOverlay::CloseButton::CloseButton() : juce::Button ("close")
{
    setTooltip ("Close");
}

void GlassOverlay::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto ring = insetRim ({ w, h });

    g.setColour (tint (highlighted ? 0.16f : 0.1f));
    g.fillEllipse (ring);
    g.setColour (palette::cream.withAlpha ((juce::uint8) 0x33));
    g.drawEllipse (ring, 1.0f);

    const auto d = down ? 0.5f : 0.0f;
    // The cross spans the button less 10 on each side, so it is 8 by 8 in a 28-point key. Pressing
    // drops it half a point.
    const auto cw = juce::jmax (w - 20.0f, 0.0f), ch = juce::jmax (h - 20.0f, 0.0f);
    g.setColour (palette::warmPaper);
    g.drawLine (10.0f, 10.0f + d, 10.0f + cw, 10.0f + d + ch, 1.6f);
    g.drawLine (10.0f + cw, 10.0f + d, 10.0f, 10.0f + d + ch, 1.6f);
}
}
