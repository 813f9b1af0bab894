#pragma once

#include "EmbeddedResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** Every skin image asked for, by file name; a null image is a valid entry and is never decoded again. */
using SkinImageMap = std::map<juce::String, juce::Image>;

/** The process-wide cache of decoded skin images. Message thread only. */
SkinImageMap& skinImageCache();

/** name + "_2x." or "_1x." + extension, decoded once through the cache; null when missing or undecodable. */
juce::Image skinImage (const juce::String& name, const juce::String& extension, bool doubleResolution);

/** Where the bytes of a skin file come from: skinFile, or a test's own files. */
using SkinFileLookup = const char* (*) (const juce::String& fileName, int& sizeInBytes);
/** The cached image of a file, decoded from lookup's bytes on the first request. */
juce::Image cachedSkinImage (const juce::String& fileName, SkinFileLookup lookup);

/** The maker's ink logo of the faceplate, or null. */
std::unique_ptr<juce::Drawable> makerLogo();
/** A drawable of an SVG skin file (from lookup's bytes), or null when missing or not XML. */
std::unique_ptr<juce::Drawable> loadSvg (const juce::String& fileName, SkinFileLookup lookup = &skinFile);

/** Counts live processors; the last one to go empties the skin image cache. */
namespace skinImageCacheUsers
{
    void add();
    void remove();
    int count();
}
