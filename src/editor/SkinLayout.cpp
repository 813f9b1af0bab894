/*
 * Parses the faceplate layout JSON once, from the embedded resource or else the built-in text, and
 * reads points and rectangles from its arrays.
 */
#include "SkinLayout.h"

#include "EmbeddedResources.h"

namespace
{
float element (const juce::Array<juce::var>& array, int index)
{
    return (float) (double) array.getReference (index);
}

juce::var parsedLayout()
{
    int size = 0;
    const auto* bytes = skinFile ("ui_layout.json", size);
    return juce::JSON::parse (skinLayoutText (bytes, size));
}

juce::var& layoutSlot()
{
    // A function-local static, so parsing happens on the first call and never again, even when the
    // result is void.
    static juce::var layout = parsedLayout();
    return layout;
}
}

juce::String skinLayoutText (const char* resourceBytes, int resourceSize)
{
    if (resourceBytes == nullptr)
        return juce::String::fromUTF8 (builtInSkinLayout());
    // Zero bytes give empty text, which parses to void.
    return resourceSize > 0 ? juce::String::fromUTF8 (resourceBytes, resourceSize) : juce::String();
}

void loadSkinLayout()
{
    layoutSlot();
}

const juce::var& skinLayout()
{
    return layoutSlot();
}

juce::var skinPartOf (const juce::var& layout, const juce::String& partName)
{
    // An empty name is replaced with "-" because an Identifier cannot be built from an empty
    // string.
    return layout[juce::Identifier ("parts")][juce::Identifier (partName.isEmpty() ? juce::String ("-") : partName)];
}

juce::var skinPart (const juce::String& partName)
{
    return skinPartOf (skinLayout(), partName);
}

juce::Point<float> jsonPoint (const juce::var& value)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->size() < 2)
        return {};
    return { element (*array, 0), element (*array, 1) };
}

juce::Rectangle<float> jsonRect (const juce::var& value)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->size() < 4)
        return {};
    const auto x = element (*array, 0);
    const auto y = element (*array, 1);
    // For example, [10, 20, 110, 70] gives x 10, y 20, width 100 and height 50.
    return { x, y, element (*array, 2) - x, element (*array, 3) - y };
}
