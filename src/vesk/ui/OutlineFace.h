#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <unordered_map>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace vesk
{
/** A letter's outline and advance for a font of height 1 (ascent plus descent), as JUCE's typefaces give them. */
struct Letter
{
    juce::Path outline;
    float advance = 0.0f;
};

/**
    One face of an installed font file, read through FreeType: each letter's outline is loaded once and kept.
    Not thread-safe: its owner serialises the calls.
*/
class OutlineFace
{
public:
    /** The face at index in file, or null where FreeType cannot open it as scalable outlines. */
    static std::unique_ptr<OutlineFace> open (FT_LibraryRec_* library, const char* file, int index);
    ~OutlineFace();

    OutlineFace (const OutlineFace&) = delete;
    OutlineFace& operator= (const OutlineFace&) = delete;

    /** c as this face draws it, or null where the face has no outline glyph for c. The letter lives as long as the face. */
    const Letter* letter (juce::juce_wchar c);

private:
    explicit OutlineFace (FT_FaceRec_* face);
    std::optional<Letter> load (juce::juce_wchar c) const;

    FT_FaceRec_* face;
    std::unordered_map<juce::juce_wchar, std::optional<Letter>> letters;
};
}
