/*
 * Tests that the kit's UI fonts take letters their own faces lack from an installed font, and that
 * such text is measured, drawn and wrapped correctly. The helpers draw a string into an image at a
 * chosen scale, find the strongest alpha in a region, and lay glyphs out as drawText does so that
 * each glyph can be matched to the ink it left. Most tests compare vesk::uiFont with ownFace, the
 * bare face loaded from its file, so any difference between the two comes from the fallback.
 * breakLongWords is tested on its own with a plain JUCE font at given widths.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "vesk/ui/FallbackTypeface.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/SymbolText.h"
#include "vesk/ui/TextWrap.h"

#include <gtest/gtest.h>

namespace
{
// The tables hold text as escaped UTF-8 bytes, so it must be read as UTF-8 and not through
// juce::String's char* constructor.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** text drawn in white, left-aligned in a band of width by 40 units, at scale pixels per unit. */
juce::Image drawn (const juce::String& text, const juce::Font& font, float scale, float width = 560.0f, bool ellipsis = false)
{
    // The last argument clears the image to transparent, so any alpha above zero is ink from
    // drawText; at scale 2 the default band becomes 1120 by 80 pixels.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (40.0f * scale), true);
    juce::Graphics g (image);
    // The transform maps the band's units to scaled pixels, so one layout can be checked at both
    // 100 % and 200 % pixel density.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    // With ellipsis true, drawText cuts text that does not fit the width and ends it with an
    // ellipsis.
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, width, 40.0f), juce::Justification::centredLeft, ellipsis);
    return image;
}

/** The strongest ink in area of image. */
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Clipping first keeps getPixelAt inside the image when a glyph's scaled bounds reach past an
    // edge; an area wholly outside gives 0.
    area = area.getIntersection (image.getBounds());
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, (int) image.getPixelAt (x, y).getAlpha());
    return most;
}

/** The characters of text whose place on the drawn line holds no ink, as drawText lays the line out. */
juce::String unseenLetters (const juce::String& text, const juce::Font& font, float scale)
{
    // The picture uses drawn's default 560-by-40 band, and the layout below must repeat that band
    // exactly, or glyph bounds and ink would not line up.
    const auto image = drawn (text, font, scale);
    juce::GlyphArrangement glyphs;
    // The curtailed line and the centred-left justification reproduce drawText's placement, so
    // each glyph's bounds fall where its ink was drawn.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 560.0f, false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, 560.0f, 40.0f, juce::Justification::centredLeft);
    juce::String unseen;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        // Whitespace leaves no ink and is skipped; other glyphs have their bounds scaled to pixels
        // and rounded outward, and an area whose strongest alpha stays under 128 marks the letter
        // as unseen.
        if (! glyph.isWhitespace() && inkIn (image, (glyph.getBounds() * scale).getSmallestIntegerContainer()) < 128)
            unseen += juce::String::charToString (glyph.getCharacter());
    }
    return unseen;
}

/** The height of the ink c leaves in font. */
float inkHeight (const juce::Font& font, juce::juce_wchar c)
{
    // The glyph sits at the origin, where y 0 is the baseline, so the path bounds give the real
    // ink extent, independent of the font's ascent and descent.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds().getHeight();
}

// Loads the kit's face of that index from its file with nothing to fall back on, so a test can see
// what the face alone contains; the tests expect uiFont with the same index to use this face.
juce::Font ownFace (int face, float size)
{
    const char* files[] = { "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf", "BarlowCondensed-Bold.ttf",
                            "BarlowCondensed-Black.ttf", "Barlow-Regular.ttf", "Barlow-SemiBold.ttf", "Barlow-Bold.ttf" };
    // withPointHeight makes size a point size rather than the font's total height.
    return juce::Font (vesk::typeface (files[face])).withPointHeight (size);
}
}

// For each of the seven faces and each sample text, uiFont must leave no letter drawn as the
// missing-glyph box, while the bare face must box at least one, which shows the fallback did the
// work. Each text is also drawn at 1x and 2x, and every non-space glyph must leave ink. Face 2's
// pictures are stacked into one sheet per scale and saved as screenshots.
TEST (KitText, LettersTheFacesLackComeFromAnInstalledFontThatHasThemAtEverySize)
{
    const struct { const char* text; const char* what; } table[] = {
        { "\xe5\x8f\x82\xe8\x80\x83\xe3\x83\x88\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xaf_\xe6\x9c\x80\xe7\xb5\x82\xe7\x89\x88 \xe4\xba\x8c\xe3\x80\x87\xe4\xba\x8c\xe5\x85\xad", "Japanese" },
        { "\xe6\xb7\xb7\xe9\x9f\xb3\xe6\xaf\x8d\xe5\xb8\xa6 \xe6\x9c\x80\xe7\xbb\x88\xe7\x89\x88", "Chinese" },
        { "\xeb\xa0\x88\xed\x8d\xbc\xeb\x9f\xb0\xec\x8a\xa4 \xed\x8a\xb8\xeb\x9e\x99", "Korean" },
        { "\xd0\xad\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xbd \xce\x9c\xce\xaf\xce\xbe", "Cyrillic and Greek" },
        { "A \xe2\x86\x92 B \xe2\x98\x85 \xe2\x96\xb8 \xe2\x86\xb6", "symbols" },
        { "Mix \xf0\x9f\x98\x80 final", "an emoji DejaVu Sans has in outlines" },
        { "Take \xf0\x9f\x8e\xb5 \xf0\x9f\x91\x8d", "emoji fonts-symbola has in outlines" },
    };
    // shots[0] holds the 1x pictures and shots[1] the 2x ones, indexed by the bool scale > 1.
    std::vector<juce::Image> shots[2];
    for (int face = 0; face < 7; ++face)
        for (const auto& row : table)
        {
            const auto text = utf8 (row.text);
            const auto font = vesk::uiFont (face, 16.0f, 0.03f);
            const auto what = juce::String (row.what) + " in face " + juce::String (face);
            // An empty result means no letter's outline matched the box outline.
            EXPECT_EQ (boxedLetters (font, text), juce::String()) << what;
            EXPECT_NE (boxedLetters (ownFace (face, 16.0f), text), juce::String()) << what << ": Barlow has them not";
            for (const auto scale : { 1.0f, 2.0f })
            {
                EXPECT_EQ (unseenLetters (text, font, scale), juce::String()) << what << " at " << scale;
                // Only face 2 is kept, giving seven rows per sheet, one for each table row.
                if (face == 2)
                    shots[scale > 1.0f].push_back (drawn (text, font, scale));
            }
        }
    for (int i = 0; i < 2; ++i)
    {
        // Every shot at one scale has one size because drawn uses its default band, so seven 2x
        // shots of 1120 by 80 make a sheet of 1120 by 560.
        juce::Image sheet (juce::Image::RGB, shots[i][0].getWidth(), shots[i][0].getHeight() * (int) shots[i].size(), true);
        juce::Graphics g (sheet);
        for (size_t row = 0; row < shots[i].size(); ++row)
            g.drawImageAt (shots[i][row], 0, (int) row * shots[i][0].getHeight());
        GuiRig::saveScreenshot (sheet, i == 0 ? "kit-fallback-letters-100" : "kit-fallback-letters-200");
    }
}

// Letters taken from an installed font must be scaled and placed to sit with the face's own: their
// ink is held between 0.4 and 1.5 times the height of the face's capital H, ends near the
// baseline, and stays within the line's ascent and descent.
TEST (KitText, BorrowedLettersStandOnTheBaselineAtTheFacesSize)
{
    const auto font = vesk::uiFont (2, 40.0f, 0.0f);
    // At 40 points the capital's height is the yardstick for every bound below, all in the same
    // units.
    const auto capital = inkHeight (font, 'H');
    for (const juce::juce_wchar c : { 0x53c2, 0x30c8, 0xb808, 0x042d })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        const auto ink = path.getBounds();
        EXPECT_GT (ink.getHeight(), 0.4f * capital) << (int) c;
        EXPECT_LT (ink.getHeight(), 1.5f * capital) << (int) c;
        // y grows downward from the baseline at 0, so a bottom above -0.1 capitals means the ink
        // does not float above the baseline, and getDescent caps how far below it may reach.
        EXPECT_GT (ink.getBottom(), -0.1f * capital) << (int) c << ": ends near the baseline";
        EXPECT_LT (ink.getBottom(), font.getDescent()) << (int) c;
        // -getAscent is the top of the line, so the ink's top must lie below it.
        EXPECT_GT (ink.getY(), -font.getAscent()) << (int) c << ": within the line";
    }
}

// A character no installed font has must get the face's own box outline and advance, so uiFont
// draws it just as the bare face does. Invisible format characters must not count as lacking a
// glyph, and must add neither width nor pixels between two letters or after the string named
// emoji.
TEST (KitText, ALetterNoInstalledFontHasIsTheFacesBoxAndAnInvisibleFormatCharacterIsNothing)
{
    const auto font = vesk::uiFont (2, 16.0f, 0.0f);
    const auto own = ownFace (2, 16.0f);
    EXPECT_TRUE (vesk::lacksGlyph (font, noFontHasIt));
    EXPECT_EQ (outlineOf (font, noFontHasIt), outlineOf (own, noFontHasIt)) << "the face's own box";
    // EXPECT_FLOAT_EQ allows only a few units in the last place, so both advances must come out as
    // the same number.
    EXPECT_FLOAT_EQ (font.getStringWidthFloat (juce::String::charToString (noFontHasIt)),
                     own.getStringWidthFloat (juce::String::charToString (noFontHasIt)));

    const auto emoji = utf8 ("\xf0\x9f\x98\x80");
    // Zero-width space and joiner, a direction mark, a variation selector, a byte-order mark, a tag.
    for (const juce::juce_wchar c : { 0x200b, 0x200d, 0x200e, 0xfe0f, 0xfeff, 0xe0041 })
    {
        const auto hidden = juce::String::charToString (c);
        // Not lacking a glyph means the character is neither sent to a fallback font nor drawn as
        // a box.
        EXPECT_FALSE (vesk::lacksGlyph (font, c)) << (int) c;
        EXPECT_FLOAT_EQ (font.getStringWidthFloat ("A" + hidden + "B"), font.getStringWidthFloat ("AB")) << (int) c;
        // sameImage compares every pixel, and both pictures have one size because drawn uses the
        // same band for each.
        EXPECT_TRUE (sameImage (drawn ("A" + hidden + "B", font, 1.0f), drawn ("AB", font, 1.0f))) << (int) c;
        EXPECT_TRUE (sameImage (drawn (emoji + hidden, font, 1.0f), drawn (emoji, font, 1.0f))) << (int) c;
    }
}

// For text the face holds entirely, uiFont must give the same glyph numbers, offsets and pixels as
// the bare face at the same kerning, so the fallback changes nothing when it is not needed. The
// boxedLetters check guards the premise that the bare face has every letter.
TEST (KitText, ATextTheFaceHasWholeIsLaidOutAndDrawnAsTheFaceAloneDoes)
{
    const auto latin = utf8 ("Kick Loop 120 BPM \xe2\x80\x93 Dry Room (Edit) \xc3\xa9\xc3\xbc\xc3\x9f \xc2\xb7 0123456789");
    for (int face = 0; face < 7; ++face)
    {
        const auto font = vesk::uiFont (face, 14.0f, 0.05f);
        // The bare face takes whatever extra kerning uiFont applied, so the comparison isolates
        // the fallback.
        const auto own = ownFace (face, 14.0f).withExtraKerningFactor (font.getExtraKerningFactor());
        EXPECT_EQ (boxedLetters (own, latin), juce::String()) << face;
        juce::Array<int> glyphs, ownGlyphs;
        juce::Array<float> offsets, ownOffsets;
        font.getGlyphPositions (latin, glyphs, offsets);
        own.getGlyphPositions (latin, ownGlyphs, ownOffsets);
        EXPECT_EQ (glyphs, ownGlyphs) << face;
        // Array equality checks the count and every element exactly.
        EXPECT_EQ (offsets, ownOffsets) << face;
        EXPECT_TRUE (sameImage (drawn (latin, font, 1.0f), drawn (latin, own, 1.0f))) << face;
    }

    // Borrowed letters between the face's own take their own advance; the face's runs keep theirs.
    const auto font = vesk::uiFont (4, 14.0f, 0.0f);
    const auto kanji = juce::String::charToString ((juce::juce_wchar) 0x53c2);
    // The mixed string's width must equal the sum of its three runs measured apart, within 0.001,
    // so the borrowed letter brings its own advance and the runs around it keep their own widths.
    EXPECT_NEAR (font.getStringWidthFloat ("AV" + kanji + "To"),
                 font.getStringWidthFloat ("AV") + font.getStringWidthFloat (kanji) + font.getStringWidthFloat ("To"), 1.0e-3f);
}

TEST (KitText, ALongMixedTextIsCutWithinItsBoxAndPaintsAtOnce)
{
    const auto text = utf8 ("Warm \xe2\x86\x92 bright \xe2\x98\x85 \xe5\x8f\x82\xe8\x80\x83\xe3\x83\x88\xe3\x83\xa9 air on the bus done ");
    const auto font = vesk::uiFont (1, 16.0f, 0.03f);
    for (const float width : { 40.0f, 90.0f, 150.0f, 200.0f })
    {
        const auto image = drawn (text, font, 1.0f, width, true);
        // An alpha above 200 means something was drawn solidly even in the 40-unit band.
        EXPECT_GT (inkIn (image, image.getBounds()), 200) << width;
        EXPECT_LT (inkIn (image, image.getBounds().withTrimmedLeft (juce::roundToInt (width) + 1)), 1) << width;
    }

    // A preset description from a file can be this long: it must paint at once, not after minutes.
    const auto image = drawn (juce::String::repeatedString (text, 4000), font, 1.0f, 300.0f, true);
    // The string is 4000 copies of the text; strong ink shows that drawing it completed.
    EXPECT_GT (inkIn (image, image.getBounds()), 200);
}

// breakLongWords adds newlines so that no space-separated word on any line is wider than the
// width, keeps every other character, and where the row names joining marks, ends a broken piece
// at one of them; text that already fits comes back unchanged.
TEST (KitText, AWordTooLongForALineBreaksIntoPiecesThatFit)
{
    const juce::Font font (15.0f);
    // Nine copies of the 23-character piece make 207 characters; the first 196 plus ".wav" make a
    // 200-character name with no spaces.
    const auto name = juce::String::repeatedString ("Reference_Master_Final_", 9).substring (0, 196) + ".wav";
    // breaksAfter lists the characters a broken piece may end with; empty means any break point is
    // accepted, as for the run of x's or text that already fits.
    const struct { juce::String text; float width; juce::String breaksAfter; } table[] = {
        { "\"" + name + "\" could not be read.", 300.0f, "_." },
        { "The manual is the file /home/someone/.local/share/Vesk DSP/QUAREL/QUAREL-User-Manual.pdf", 120.0f, "/-." },
        { juce::String::repeatedString ("x", 150), 200.0f, {} },
        { "Move \"Bass\" to the trash?\nIt stays there.", 120.0f, {} },
    };
    for (const auto& row : table)
    {
        const auto broken = vesk::breakLongWords (row.text, font, row.width);
        // Removing newlines on both sides shows that only newlines were added, including for the
        // row that already holds one.
        EXPECT_EQ (broken.removeCharacters ("\n"), row.text.removeCharacters ("\n")) << "every character kept: " << row.text;
        const auto lines = juce::StringArray::fromLines (broken);
        for (int i = 0; i < lines.size(); ++i)
        {
            // fromTokens with a space as separator and no quote characters splits a line into
            // words, and each must fit the width.
            for (const auto& word : juce::StringArray::fromTokens (lines[i], " ", {}))
                EXPECT_LE (font.getStringWidthFloat (word), row.width) << word;
            // A piece broken off a long word ends at a joining mark where the word has one.
            const auto brokenHere = i + 1 < lines.size() && ! row.text.contains (lines[i] + "\n");
            if (brokenHere && row.breaksAfter.isNotEmpty())
            {
                EXPECT_TRUE (row.breaksAfter.containsChar (lines[i].getLastCharacter())) << lines[i];
            }
        }
    }
    // Text whose every word fits must come back unchanged.
    EXPECT_EQ (vesk::breakLongWords ("Move \"Bass\" to the trash?", font, 120.0f), "Move \"Bass\" to the trash?") << "words that fit stay whole";
}
