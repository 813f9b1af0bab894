/*
 * Opens one face of a font file through FreeType and turns its glyphs into JUCE paths scaled so
 * that ascender to descender spans 1. `open` accepts only scalable faces with a Unicode charmap
 * and a positive height, because that height later divides every coordinate. `letter` loads each
 * character once and caches the result, misses included, in a map. `load` walks the glyph's
 * outline with FreeType's decomposer, passing a PathBuilder as the user pointer so its static
 * callbacks append moves, lines and curves to one path.
 */
#include "OutlineFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace vesk
{
namespace
{
/** Font units to JUCE's units (height 1, y downwards) while FreeType walks an outline. */
struct PathBuilder
{
    juce::Path path;
    float scale;

    // FreeType's y runs upwards, so it is negated. Example: ascender 800 and descender -200 give
    // scale 1/1000, and the point (500, 800) becomes (0.5, -0.8).
    juce::Point<float> at (const FT_Vector* v) const { return { (float) v->x * scale, (float) -v->y * scale }; }

    static PathBuilder& of (void* user) { return *static_cast<PathBuilder*> (user); }

    static int moveTo (const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        // Closes the previous contour before starting the next one; on the first moveTo the path
        // is still empty, so nothing is closed.
        if (! b.path.isEmpty())
            b.path.closeSubPath();
        b.path.startNewSubPath (b.at (to));
        return 0;
    }

    static int lineTo (const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        b.path.lineTo (b.at (to));
        return 0;
    }

    // FreeType's conic segments are quadratic Béziers, so they map straight onto quadraticTo.
    static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        b.path.quadraticTo (b.at (control), b.at (to));
        return 0;
    }

    static int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        b.path.cubicTo (b.at (c1), b.at (c2), b.at (to));
        return 0;
    }
};
}

std::unique_ptr<OutlineFace> OutlineFace::open (FT_LibraryRec_* library, const char* file, int index)
{
    FT_Face face = nullptr;
    // Any failure returns null and leaves nothing open.
    if (library == nullptr || file == nullptr || FT_New_Face (library, file, index, &face) != 0)
        return nullptr;

    // FreeType's descender is negative, so ascender minus descender is the full height. It must be
    // positive because load divides by it.
    const auto usable = FT_IS_SCALABLE (face) && FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0
                        && face->ascender - face->descender > 0;
    if (! usable)
    {
        // No OutlineFace will own this face, so it is released here.
        FT_Done_Face (face);
        return nullptr;
    }
    return std::unique_ptr<OutlineFace> (new OutlineFace (face));
}

OutlineFace::OutlineFace (FT_FaceRec_* f) : face (f) {}

OutlineFace::~OutlineFace()
{
    FT_Done_Face (face);
}

// A miss is cached as an empty optional, so a missing character is looked up only once. The
// returned pointer stays valid because unordered_map nodes do not move when the map grows.
const Letter* OutlineFace::letter (juce::juce_wchar c)
{
    auto found = letters.find (c);
    if (found == letters.end())
        found = letters.emplace (c, load (c)).first;
    return found->second.has_value() ? &*found->second : nullptr;
}

std::optional<Letter> OutlineFace::load (juce::juce_wchar c) const
{
    const auto glyph = FT_Get_Char_Index (face, (FT_ULong) c);
    // Glyph index 0 means the face lacks the character. The flags load unscaled, unhinted font
    // units so that the scale below applies, and a bitmap-only glyph is rejected.
    if (glyph == 0 || FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0
        || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;

    // The same height as JUCE's own FreeType typefaces: ascender to descender is 1.
    PathBuilder builder { {}, 1.0f / (float) (face->ascender - face->descender) };
    // Shift and delta of 0 pass the coordinates through unchanged.
    const FT_Outline_Funcs walk { PathBuilder::moveTo, PathBuilder::lineTo, PathBuilder::conicTo, PathBuilder::cubicTo, 0, 0 };
    if (FT_Outline_Decompose (&face->glyph->outline, &walk, &builder) != 0)
        return std::nullopt;
    // The last contour has no following moveTo to close it.
    if (! builder.path.isEmpty())
        builder.path.closeSubPath();
    // Takes the fill rule from the outline's own flag.
    builder.path.setUsingNonZeroWinding ((face->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) == 0);
    // The advance uses the same scale. Example: horiAdvance 600 at scale 1/1000 gives 0.6.
    return Letter { std::move (builder.path), (float) face->glyph->metrics.horiAdvance * builder.scale };
}
}
