/*
 * A process-wide map of skin images by name, with a count of live processors whose last removal
 * empties the map.
 */
#include "SkinImageCache.h"

#include <atomic>

SkinImageCache& SkinImageCache::instance()
{
    static SkinImageCache cache;
    return cache;
}

juce::Image SkinImageCache::get (const juce::String& name) const
{
    const auto it = images.find (name);
    // A name that was never put gives a null image.
    return it != images.end() ? it->second : juce::Image();
}

void SkinImageCache::put (const juce::String& name, const juce::Image& image)
{
    images[name] = image;
}

void SkinImageCache::clear()
{
    images.clear();
}

namespace skinImageCacheUsers
{
    static std::atomic<int> liveProcessors { 0 };

    void add() { ++liveProcessors; }

    void remove()
    {
        // Only the decrement that reaches zero clears the cache.
        if (--liveProcessors == 0)
            SkinImageCache::instance().clear();
    }

    int count() { return liveProcessors.load(); }
}
