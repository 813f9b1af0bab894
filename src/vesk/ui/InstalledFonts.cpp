/*
 * Finds, for a character, an outline of it in a font installed on the system. fontconfig ranks the
 * fonts, and FreeType, through OutlineFace, reads them. State keeps everything behind one mutex:
 * the FreeType library, one ranked candidate list per Look built on first request, and the faces
 * opened so far, keyed by file and face index. find walks the list for a look and returns the
 * first letter that a candidate both lists and can draw. lookOf turns family and style names into
 * the Look to ask with.
 */
#include "InstalledFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <vector>

namespace vesk
{
namespace
{
struct Word
{
    const char* word;
    int value;
};

/** The value of the first word that name holds, letter case, spaces and hyphens aside; otherwise where none. */
template <size_t count>
int firstWord (const juce::String& name, const Word (&words)[count], int otherwise)
{
    // Matching is by substring, in table order. "Semi Bold" squeezes to "semibold" and meets the
    // first entry it contains.
    const auto squeezed = name.toLowerCase().removeCharacters (" -");
    for (const auto& w : words)
        if (squeezed.contains (w.word))
            return w.value;
    return otherwise;
}

bool isOutlineFont (FcPattern* font)
{
    // A property the pattern lacks leaves its flag false, so a font without the outline flag is
    // refused.
    FcBool outline = FcFalse, colour = FcFalse;
    FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
    FcPatternGetBool (font, FC_COLOR, 0, &colour);
    return outline == FcTrue && colour == FcFalse;
}
}

struct InstalledFonts::State
{
    struct Candidate
    {
        std::string file;
        int index = 0;
        FcCharSet* characters = nullptr; // owned by the font set
    };

    struct Sorted
    {
        FcFontSet* set = nullptr;
        std::vector<Candidate> candidates;
    };

    std::mutex lock;
    FT_Library library = nullptr;
    std::map<Look, Sorted> byLook;
    // A face that fails to open leaves its slot null and is tried again on a later request.
    std::map<std::pair<std::string, int>, std::unique_ptr<OutlineFace>> faces;

    ~State()
    {
        // Faces are destroyed first, while the library they were opened with still exists. The
        // font sets, which own each candidate's character set, go next.
        faces.clear();
        for (auto& [look, sorted] : byLook)
            if (sorted.set != nullptr)
                FcFontSetDestroy (sorted.set);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    const Sorted& sortedFor (Look look)
    {
        if (auto found = byLook.find (look); found != byLook.end())
            return found->second;

        // The entry is inserted before it is filled. If sorting fails, the empty list is kept and
        // that look never finds anything.
        auto& sorted = byLook[look];
        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) "DejaVu Sans");
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) "sans-serif");
        FcPatternAddInteger (pattern, FC_WEIGHT, look.weight);
        FcPatternAddInteger (pattern, FC_WIDTH, look.width);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        // With trimming off, fonts that add no characters beyond the ones ranked earlier stay in
        // the list.
        sorted.set = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy (pattern);

        for (int i = 0; sorted.set != nullptr && i < sorted.set->nfont; ++i)
        {
            auto* font = sorted.set->fonts[i];
            FcChar8* file = nullptr;
            Candidate candidate;
            if (! isOutlineFont (font) || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch
                || FcPatternGetCharSet (font, FC_CHARSET, 0, &candidate.characters) != FcResultMatch)
                continue;
            // A font with no index keeps 0.
            FcPatternGetInteger (font, FC_INDEX, 0, &candidate.index);
            candidate.file = reinterpret_cast<const char*> (file);
            sorted.candidates.push_back (std::move (candidate));
        }
        return sorted;
    }

    OutlineFace* face (const Candidate& candidate)
    {
        auto& slot = faces[{ candidate.file, candidate.index }];
        if (slot == nullptr && library != nullptr)
            slot = OutlineFace::open (library, candidate.file.c_str(), candidate.index);
        return slot.get();
    }
};

InstalledFonts& InstalledFonts::get()
{
    static InstalledFonts fonts;
    return fonts;
}

InstalledFonts::InstalledFonts() : state (std::make_unique<State>())
{
    // If FreeType fails to start, library stays null. No face is ever opened, and find always
    // returns null.
    if (FT_Init_FreeType (&state->library) != 0)
        state->library = nullptr;
}

InstalledFonts::~InstalledFonts() = default;

const Letter* InstalledFonts::find (juce::juce_wchar c, Look look)
{
    // One lock covers building the list, opening faces and reading letters, so callers on any
    // thread take turns with the shared state.
    const std::lock_guard<std::mutex> hold (state->lock);
    for (const auto& candidate : state->sortedFor (look).candidates)
    {
        if (! FcCharSetHasChar (candidate.characters, (FcChar32) c))
            continue;
        // A font that lists the character yet gives no outline for it (a bitmap strike) is passed over.
        if (auto* face = state->face (candidate))
            if (const auto* letter = face->letter (c))
                return letter;
    }
    return nullptr;
}

InstalledFonts::Look InstalledFonts::lookOf (const juce::String& family, const juce::String& style)
{
    // Longer words first: "semibold" also holds "bold".
    static const Word weights[] = {
        { "thin", FC_WEIGHT_THIN },           { "extralight", FC_WEIGHT_EXTRALIGHT }, { "light", FC_WEIGHT_LIGHT },
        { "medium", FC_WEIGHT_MEDIUM },       { "semibold", FC_WEIGHT_DEMIBOLD },     { "demibold", FC_WEIGHT_DEMIBOLD },
        { "extrabold", FC_WEIGHT_EXTRABOLD }, { "ultrabold", FC_WEIGHT_EXTRABOLD },   { "black", FC_WEIGHT_BLACK },
        { "heavy", FC_WEIGHT_BLACK },         { "bold", FC_WEIGHT_BOLD },
    };
    static const Word widths[] = {
        { "extracondensed", FC_WIDTH_EXTRACONDENSED }, { "semicondensed", FC_WIDTH_SEMICONDENSED },
        { "condensed", FC_WIDTH_CONDENSED },           { "narrow", FC_WIDTH_CONDENSED },
    };
    // Weight comes from the style alone; width comes from family and style together. "Barlow
    // Condensed" with "SemiBold" gives demibold weight and condensed width.
    return { firstWord (style, weights, FC_WEIGHT_REGULAR), firstWord (family + " " + style, widths, FC_WIDTH_NORMAL) };
}
}
