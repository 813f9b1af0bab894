#pragma once

/**
    Lookups into the two embedded resource modules, the fonts and the skin. A resource's name is its
    file name with "-" removed and "." turned into "_". An unknown, null or empty name gives null and
    size 0.
*/
const char* fontResource (const char* resourceName, int& sizeInBytes);
/** The file a font resource was made from, or null. */
const char* fontResourceFilename (const char* resourceName);
const char* skinResource (const char* resourceName, int& sizeInBytes);

namespace juce { class String; }

/** A skin file by its file name (case-sensitive), or null and size 0. */
const char* skinFile (const juce::String& fileName, int& sizeInBytes);

/** The resource names of the font module, in module order. */
int fontResourceCount();
const char* fontResourceName (int index);
