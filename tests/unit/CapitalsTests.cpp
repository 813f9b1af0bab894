#include "vesk/text/Capitals.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/SymbolText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// Every cased script in capitals as Latin is, whatever locale the host set for the process, which stays as it was.
TEST (Capitals, EveryCasedScriptIsShownAsLatinIs)
{
    const struct { const char* text; const char* shown; } table[] = {
        { "mix 서울 москва αθήνα v2", "MIX 서울 МОСКВА ΑΘΉΝΑ V2" },
        { "crème brûlée ōđ ő ÿ", "CRÈME BRÛLÉE ŌĐ Ő Ÿ" },
        { "ışık iğne çöp", "IŞIK IĞNE ÇÖP" },
        { "հայաստան", "ՀԱՅԱՍՏԱՆ" },
        // Capitals that are two letters are written as two.
        { "straße", "STRASSE" },
        { "Երևան", "ԵՐԵՒԱՆ" },
        { "ﬁnal ﬂat ᾳ", "FINAL FLAT ΑΙ" },
        // Never an accent set beside its letter: a capital that needs a combining one is not written out.
        { "ǰ ΐ", "ǰ ΐ" },
        { "თბილისი", "ᲗᲑᲘᲚᲘᲡᲘ" },
        { "東京 12 ½ · ♯", "東京 12 ½ · ♯" },
        { "", "" },
    };
    const std::string localeBefore = std::setlocale (LC_ALL, nullptr);
    for (const auto& row : table)
        EXPECT_EQ (vesk::text::capitals (utf8 (row.text)), utf8 (row.shown)) << row.text;
    EXPECT_EQ (std::setlocale (LC_ALL, nullptr), localeBefore);
}

// A letter keeps its own form when the font cannot draw its capital, or one letter of a capital written as two.
TEST (Capitals, ALetterWhoseCapitalTheFontCannotDrawStaysAsTyped)
{
    const auto lacksMtavruli = [] (juce::juce_wchar c) { return c < 0x1c90 || c > 0x1cbf; };
    const auto lacksYiwn = [] (juce::juce_wchar c) { return c != 0x552; };
    const struct { const char* text; vesk::text::DrawsLetter drawsLetter; const char* shown; } table[] = {
        { "თბილისი მიქსი", lacksMtavruli, "თბილისი მიქსი" },
        { "mix თბილისი москва", lacksMtavruli, "MIX თბილისი МОСКВА" },
        { "Երևան", lacksYiwn, "ԵՐևԱՆ" },
    };
    for (const auto& row : table)
        EXPECT_EQ (vesk::text::capitals (utf8 (row.text), row.drawsLetter), utf8 (row.shown)) << row.text;
}

// In the interface's own faces, with the fonts installed on this computer (DejaVu Sans at least, which the build
// installs), names are shown in the capitals these draw.
TEST (Capitals, TheInterfaceFacesShowTheCapitalsTheyDraw)
{
    const struct { const char* text; const char* shown; } table[] = {
        { "thé москва αθήνα ışık straße", "THÉ МОСКВА ΑΘΉΝΑ IŞIK STRASSE" },
        { "Երևան", "ԵՐԵՒԱՆ" },
    };
    for (int face = 0; face < 7; ++face)
        for (const auto& row : table)
            EXPECT_EQ (vesk::capitalsIn (vesk::uiFont (face, 12.0f, 0.1f), utf8 (row.text)), utf8 (row.shown)) << "face " << face;

    // Georgian's capitals are in few fonts: where the faces cannot draw them, Georgian letters are shown as typed.
    const auto font = vesk::uiFont (2, 12.0f, 0.1f);
    const auto mtavruli = ! vesk::lacksGlyph (font, 0x1c97);
    EXPECT_EQ (vesk::capitalsIn (font, utf8 ("mix თბილისი")), utf8 (mtavruli ? "MIX ᲗᲑᲘᲚᲘᲡᲘ" : "MIX თბილისი"));
}
