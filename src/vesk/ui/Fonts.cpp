#include "Fonts.h"

#include "editor/EmbeddedResources.h"

#include <array>
#include <cstring>

namespace vesk
{
namespace
{
constexpr const char* faceFiles[] = {
    "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf", "BarlowCondensed-Bold.ttf",
    "BarlowCondensed-Black.ttf",   "Barlow-Regular.ttf",           "Barlow-SemiBold.ttf",
    "Barlow-Bold.ttf",
};

using FaceTable = std::array<juce::Typeface::Ptr, std::size (faceFiles)>;

const FaceTable& faces()
{
    static const FaceTable table = []
    {
        FaceTable t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = typeface (faceFiles[i]);
        return t;
    }();
    return table;
}
}

juce::Typeface::Ptr typeface (const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;

    for (int i = 0; i < fontResourceCount(); ++i)
    {
        const auto* name = fontResourceName (i);
        const auto* file = fontResourceFilename (name);
        if (file == nullptr || std::strcmp (file, fileName) != 0)
            continue;

        int size = 0;
        const auto* bytes = fontResource (name, size);
        return bytes != nullptr ? juce::Typeface::createSystemTypefaceFor (bytes, (size_t) size) : nullptr;
    }
    return nullptr;
}

juce::Typeface::Ptr uiTypeface (int face)
{
    return faces()[(size_t) face];
}

juce::Font uiFont (int face, float size, float tracking)
{
    auto font = juce::Font (uiTypeface (face)).withPointHeight (size);
    if (tracking != 0.0f)
        font = font.withExtraKerningFactor (size * tracking / font.getHeight());
    return font;
}
}
