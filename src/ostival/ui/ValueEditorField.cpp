/*
 * A TextEditor that draws its own rounded dark field, with an inner shadow, beneath its content
 * and a gold rim above it. The constructor makes JUCE's background, outline and shadow colours
 * transparent, so only this drawing shows.
 */
#include "ValueEditorField.h"

#include "vesk/ui/Fonts.h"
#include "vesk/ui/KitDrawing.h"
#include "vesk/ui/Palette.h"

namespace ostival::ui
{
namespace
{
constexpr float cornerRadius = 3.0f;

juce::Path fieldShape (juce::Rectangle<float> bounds)
{
    juce::Path shape;
    shape.addRoundedRectangle (bounds, cornerRadius);
    return shape;
}
}

juce::Colour ValueEditorField::fillColour() { return juce::Colour (0xff12100e); }
juce::Colour ValueEditorField::rimColour() { return vesk::palette::gold.withAlpha ((juce::uint8) 0x8c); }
juce::Colour ValueEditorField::selectionColour() { return vesk::palette::gold.withAlpha ((juce::uint8) 0x59); }

ValueEditorField::ValueEditorField()
{
    setFont (vesk::uiFont (1, 14.0f, 0.04f));
    setJustification (juce::Justification::centred);
    // An empty border lets the centred text use the whole field.
    setBorder ({});
    // The field paints itself: JUCE's own background and outline stay clear.
    for (const auto id : { backgroundColourId, outlineColourId, focusedOutlineColourId, shadowColourId })
        setColour (id, juce::Colours::transparentBlack);
    setColour (textColourId, vesk::palette::warmPaper);
    // Giving selected text the same colour keeps it paper-white over the gold selection.
    setColour (highlightedTextColourId, vesk::palette::warmPaper);
    setColour (highlightColourId, selectionColour());
    setColour (juce::CaretComponent::caretColourId, vesk::palette::straw);
}

void ValueEditorField::paint (juce::Graphics& g)
{
    const auto shape = fieldShape (getLocalBounds().toFloat());
    g.setColour (fillColour());
    g.fillPath (shape);
    vesk::drawInnerShadow (g, shape, juce::Colours::black, 0.0f, 1.0f, 3.0f);
    // This is called after the fill, so whatever the base class draws lands on top of the field.
    juce::TextEditor::paint (g);
}

void ValueEditorField::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    g.setColour (rimColour());
    // The rim is drawn after the base class, so it sits over the text and caret. It is inset by
    // half a pixel so the one-pixel stroke, which is centred on its path, stays inside the bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), cornerRadius, 1.0f);
}
}
