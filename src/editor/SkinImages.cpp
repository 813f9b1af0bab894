/*
 * Decodes skin images once into a process-wide map keyed by file name, and loads SVG skin files as
 * drawables. A count of live processors empties the map when the last processor goes.
 */
#include "SkinImages.h"

#include "EmbeddedResources.h"
#include "SkinImageDecoder.h"

#include <atomic>

SkinImageMap& skinImageCache()
{
    static SkinImageMap cache;
    return cache;
}

juce::Image cachedSkinImage (const juce::String& fileName, SkinFileLookup lookup)
{
    auto& cache = skinImageCache();
    if (const auto it = cache.find (fileName); it != cache.end())
        return it->second;

    int size = 0;
    const auto* bytes = lookup (fileName, size);
    auto image = bytes != nullptr && size > 0 ? decodeSkinImage (bytes, (size_t) size) : juce::Image();
    // The null result of a missing or undecodable file is stored too, so lookup is asked only once
    // for each name.
    cache.emplace (fileName, image);
    return image;
}

juce::Image skinImage (const juce::String& name, const juce::String& extension, bool doubleResolution)
{
    // For example, ("knob", "png", true) asks for knob_2x.png.
    return cachedSkinImage (name + (doubleResolution ? "_2x." : "_1x.") + extension, &skinFile);
}

std::unique_ptr<juce::Drawable> loadSvg (const juce::String& fileName, SkinFileLookup lookup)
{
    int size = 0;
    const auto* bytes = lookup (fileName, size);
    if (bytes == nullptr)
        return nullptr;

    // Zero bytes parse as empty text, which gives no XML and so a null drawable.
    const auto xml = juce::parseXML (size > 0 ? juce::String::fromUTF8 (bytes, size) : juce::String());
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

std::unique_ptr<juce::Drawable> makerLogo()
{
    return loadSvg ("vesk-logo-ink.svg");
}

namespace skinImageCacheUsers
{
    static std::atomic<int> liveProcessors { 0 };

    void add() { ++liveProcessors; }

    void remove()
    {
        if (--liveProcessors == 0)
            skinImageCache().clear();
    }

    int count() { return liveProcessors.load(); }
}
