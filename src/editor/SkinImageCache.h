#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/** The editor's process-wide cache of skin images, keyed by image name. Message thread only. */
class SkinImageCache
{
public:
    static SkinImageCache& instance();

    juce::Image get (const juce::String& name) const;
    void put (const juce::String& name, const juce::Image& image);
    void clear();
    size_t size() const { return images.size(); }

private:
    std::map<juce::String, juce::Image> images;
};

/** Counts live processors; the last one to go empties the skin image cache. */
namespace skinImageCacheUsers
{
    void add();
    void remove();
    int count();
}
