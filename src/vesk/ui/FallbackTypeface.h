#pragma once

#include "InstalledFonts.h"

#include <array>
#include <unordered_map>

namespace vesk
{
/**
    A typeface that draws what its own typeface draws, and each letter that one lacks from an installed font that
    has it (InstalledFonts, nearest the own typeface's weight and width) at the same height: a name in Japanese or
    Cyrillic, an arrow or a star is readable in every text path that uses it (drawText, text layouts, editors,
    menus). A letter no installed font has is drawn as the own typeface's box; an invisible format character (a
    variation selector, a zero-width joiner) as nothing. Which font draws a character is decided once; any thread.
*/
class FallbackTypeface : public juce::Typeface
{
public:
    explicit FallbackTypeface (juce::Typeface::Ptr own);

    /** True when c is drawn as the own typeface's box: neither it nor an installed font has c. */
    bool drawsBox (juce::juce_wchar c);

    float getAscent() const override { return own->getAscent(); }
    float getDescent() const override { return own->getDescent(); }
    float getHeightToPointsFactor() const override { return own->getHeightToPointsFactor(); }
    bool isHinted() const override { return own->isHinted(); }
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyph, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override;

    /** True when typeface draws its box (its .notdef glyph) for c. */
    static bool drawsNotdef (juce::Typeface& typeface, juce::juce_wchar c);

private:
    enum class Source : juce::uint8 { unknown, own, installed, hidden, box };

    struct Choice
    {
        Source source = Source::unknown;
        const Letter* letter = nullptr; // installed and hidden
    };

    /** Glyph numbers at and above this bit are letters of installed fonts: the bit with the character. */
    static constexpr int borrowed = 1 << 30;

    Choice choose (juce::juce_wchar c);
    Choice decide (juce::juce_wchar c) const;
    void appendOwnRun (juce::String::CharPointerType start, juce::String::CharPointerType end, juce::Array<int>& glyphs,
                       juce::Array<float>& xOffsets);
    const Letter* borrowedLetter (int glyph);

    juce::Typeface::Ptr own;
    const InstalledFonts::Look look;
    juce::CriticalSection lock;
    std::array<Choice, 128> ascii;
    std::unordered_map<juce::juce_wchar, Choice> choices;
};
}
