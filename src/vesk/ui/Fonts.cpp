/*
 * Turns the embedded font files into JUCE typefaces and hands out the kit's seven faces by index.
 * faces() builds its table once, on first use: it loads each listed file through typeface() and
 * wraps it in a FallbackTypeface. uiTypeface and uiFont both read from that shared table.
 * withFallback gives other faces the same wrapping and keeps one wrapper per name and style behind
 * a mutex, so repeat calls share it.
 */
#include "Fonts.h"

#include "FallbackTypeface.h"
#include "SymbolText.h"
#include "editor/EmbeddedResources.h"
#include "vesk/text/Capitals.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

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
    // Built once, by this lambda, on the first call; every later call returns the same table.
    static const FaceTable table = []
    {
        FaceTable t;
        for (size_t i = 0; i < t.size(); ++i)
            if (auto face = typeface (faceFiles[i]))
                t[i] = new FallbackTypeface (face);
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
    // face must index the table, 0 to 6; it is not checked here.
    return faces()[(size_t) face];
}

juce::Font uiFont (int face, float size, float tracking)
{
    auto font = juce::Font (uiTypeface (face)).withPointHeight (size);
    // Kerning is given as a share of the font's height. Size 14 with tracking 0.08 asks for 1.12
    // points of space, which is then divided by getHeight().
    if (tracking != 0.0f)
        font = font.withExtraKerningFactor (size * tracking / font.getHeight());
    return font;
}

juce::String capitalsIn (const juce::Font& font, const juce::String& text)
{
    return text::capitals (text, [&font] (juce::juce_wchar c) { return ! lacksGlyph (font, c); });
}

juce::Typeface::Ptr withFallback (juce::Typeface::Ptr face)
{
    if (face == nullptr || dynamic_cast<FallbackTypeface*> (face.get()) != nullptr)
        return face;

    // JUCE may load a face again when its cache lets it go: the wrapper, with its choices made, stays.
    static std::mutex lock;
    static std::map<std::pair<juce::String, juce::String>, juce::Typeface::Ptr> wrapped;
    const std::lock_guard<std::mutex> hold (lock);
    // The first call for a name and style inserts a null slot, which is filled below; entries are
    // never removed.
    auto& slot = wrapped[{ face->getName(), face->getStyle() }];
    if (slot == nullptr)
        slot = new FallbackTypeface (face);
    return slot;
}
}
