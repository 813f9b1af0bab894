/*
 * Wraps a typeface so that characters it lacks are drawn from installed fonts. For each character,
 * choose caches one decision, held in a 128-entry array for ASCII and in a map for the rest.
 * getGlyphPositions splits text into runs the own typeface lays out and single borrowed letters.
 * Those letters get glyph numbers with the borrowed bit set, which getOutlineForGlyph and
 * getEdgeTableForGlyph turn back into the installed letter. Every path that touches the caches
 * holds lock.
 */
#include "FallbackTypeface.h"

namespace vesk
{
namespace
{
/** Format characters that are never seen (joiners, direction marks, variation selectors, tags). */
bool isInvisibleFormat (juce::juce_wchar c)
{
    return c == 0x034f || (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e)
           || (c >= 0x2060 && c <= 0x206f) || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || (c >= 0xe0000 && c <= 0xe0fff);
}

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path path;
    if (! glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), path);
    return path;
}

// The letter given to hidden characters, so they take the borrowed-glyph path and never reach the
// own typeface.
const Letter nothing;
}

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr ownTypeface)
    : juce::Typeface (ownTypeface->getName(), ownTypeface->getStyle()),
      own (std::move (ownTypeface)),
      look (InstalledFonts::lookOf (own->getName(), own->getStyle()))
{
}

bool FallbackTypeface::drawsNotdef (juce::Typeface& typeface, juce::juce_wchar c)
{
    // A character the face lacks gets its .notdef glyph, as a code point that is never a character does.
    return outlineOf (typeface, c) == outlineOf (typeface, (juce::juce_wchar) 0xffff);
}

bool FallbackTypeface::drawsBox (juce::juce_wchar c)
{
    const juce::ScopedLock hold (lock);
    return choose (c).source == Source::box;
}

FallbackTypeface::Choice FallbackTypeface::choose (juce::juce_wchar c)
{
    // Source::unknown marks a slot not yet decided; callers hold lock, as this writes the cache.
    if (c < (juce::juce_wchar) ascii.size())
    {
        auto& known = ascii[(size_t) c];
        if (known.source == Source::unknown)
            known = decide (c);
        return known;
    }
    auto found = choices.find (c);
    if (found == choices.end())
        found = choices.emplace (c, decide (c)).first;
    return found->second;
}

FallbackTypeface::Choice FallbackTypeface::decide (juce::juce_wchar c) const
{
    // Control characters stay with the own typeface, with no outline test.
    if (c < 0x20)
        return { Source::own, nullptr };
    if (isInvisibleFormat (c))
        return { Source::hidden, &nothing };
    // Only characters the own typeface lacks go on to the installed fonts; one none of them has
    // stays a box.
    if (! drawsNotdef (*own, c))
        return { Source::own, nullptr };
    if (const auto* letter = InstalledFonts::get().find (c, look))
        return { Source::installed, letter };
    return { Source::box, nullptr };
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    const juce::ScopedLock hold (lock);
    const auto begin = text.getCharPointer();
    auto runStart = begin;
    bool mixed = false;
    for (auto p = begin; ! p.isEmpty();)
    {
        const auto here = p;
        const auto choice = choose (p.getAndAdvance());
        // Own and box characters stay in the current run; the own typeface draws the box as its
        // .notdef.
        if (choice.source == Source::own || choice.source == Source::box)
            continue;

        if (! mixed)
            xOffsets.add (0.0f);
        mixed = true;
        // Example with "aЖb" where Ж is borrowed: offsets become 0 and then the width of a, then
        // that plus Ж's advance, and the final run adds b's width on top.
        appendOwnRun (runStart, here, glyphs, xOffsets);
        glyphs.add (borrowed | (int) *here);
        xOffsets.add (xOffsets.getLast() + choice.letter->advance);
        runStart = p;
    }

    // A text the own typeface draws whole is laid out by it alone, exactly as before.
    if (! mixed)
        own->getGlyphPositions (text, glyphs, xOffsets);
    else
        appendOwnRun (runStart, runStart.findTerminatingNull(), glyphs, xOffsets);
}

void FallbackTypeface::appendOwnRun (juce::String::CharPointerType start, juce::String::CharPointerType end,
                                     juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (start == end)
        return;
    juce::Array<int> runGlyphs;
    juce::Array<float> runOffsets;
    own->getGlyphPositions (juce::String (start, end), runGlyphs, runOffsets);
    const auto x = xOffsets.getLast();
    glyphs.addArray (runGlyphs);
    // Index 0 is skipped: it is the run's start, already the last offset.
    for (int i = 1; i < runOffsets.size(); ++i)
        xOffsets.add (x + runOffsets.getUnchecked (i));
}

const Letter* FallbackTypeface::borrowedLetter (int glyph)
{
    // Glyph numbers below the bit belong to the own typeface.
    if (glyph < borrowed)
        return nullptr;
    const juce::ScopedLock hold (lock);
    return choose ((juce::juce_wchar) (glyph - borrowed)).letter;
}

bool FallbackTypeface::getOutlineForGlyph (int glyph, juce::Path& path)
{
    if (const auto* letter = borrowedLetter (glyph))
    {
        path = letter->outline;
        return true;
    }
    return own->getOutlineForGlyph (glyph, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight)
{
    const auto* letter = borrowedLetter (glyph);
    if (letter == nullptr)
        return own->getEdgeTableForGlyph (glyph, transform, fontHeight);
    if (letter->outline.isEmpty())
        return nullptr;
    // The box is widened by one pixel on each side horizontally; an empty outline yields no table
    // at all.
    return new juce::EdgeTable (letter->outline.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                letter->outline, transform);
}
}
