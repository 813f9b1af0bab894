/*
 * Reads the fonts and skin resources embedded in the binary, checking each name against the
 * generated name list before asking the generated lookup for its data. Skin data can also be found
 * by its original file name, which is mapped to a resource name first. Every lookup resets the
 * size to 0 first, so an unknown or null name gives a null pointer and size 0.
 */
#include "EmbeddedResources.h"

#include <QuarelFonts.h>
#include <QuarelSkin.h>

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
// The generated lookup matches a hash of the name only; a name that is not in the list never reaches it.
bool listed (const char* name, const char* const* list, int count)
{
    // Null and empty names are rejected before any strcmp.
    if (name == nullptr || *name == 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (std::strcmp (list[i], name) == 0)
            return true;
    return false;
}
}

const char* fontResource (const char* resourceName, int& sizeInBytes)
{
    sizeInBytes = 0;
    if (! listed (resourceName, QuarelFonts::namedResourceList, QuarelFonts::namedResourceListSize))
        return nullptr;
    return QuarelFonts::getNamedResource (resourceName, sizeInBytes);
}

const char* fontResourceFilename (const char* resourceName)
{
    // The file-name query is only guarded against null and passes straight through.
    return resourceName != nullptr ? QuarelFonts::getNamedResourceOriginalFilename (resourceName) : nullptr;
}

const char* skinResource (const char* resourceName, int& sizeInBytes)
{
    sizeInBytes = 0;
    if (! listed (resourceName, QuarelSkin::namedResourceList, QuarelSkin::namedResourceListSize))
        return nullptr;
    return QuarelSkin::getNamedResource (resourceName, sizeInBytes);
}

const char* skinFile (const juce::String& fileName, int& sizeInBytes)
{
    sizeInBytes = 0;
    // A linear scan where the first matching original file name wins; the result still goes
    // through skinResource and its list check.
    for (int i = 0; i < QuarelSkin::namedResourceListSize; ++i)
        if (fileName == juce::String::fromUTF8 (QuarelSkin::originalFilenames[i]))
            return skinResource (QuarelSkin::namedResourceList[i], sizeInBytes);
    return nullptr;
}

int fontResourceCount() { return QuarelFonts::namedResourceListSize; }

const char* fontResourceName (int index)
{
    // An index outside 0..count - 1 gives null.
    return index >= 0 && index < QuarelFonts::namedResourceListSize ? QuarelFonts::namedResourceList[index] : nullptr;
}
