#include "vesk/text/Capitals.h"

#include <gtest/gtest.h>

#include <clocale>

// Every cased script in capitals as Latin is, whatever locale the host set for the process, which stays as it was.
TEST (Capitals, EveryCasedScriptIsShownAsLatinIs)
{
    const struct { const char* text; const char* shown; } table[] = {
        { "mix 서울 москва αθήνα v2", "MIX 서울 МОСКВА ΑΘΉΝΑ V2" },
        { "crème brûlée ōđ ő ÿ", "CRÈME BRÛLÉE ŌĐ Ő Ÿ" },
        { "հայաստան", "ՀԱՅԱՍՏԱՆ" },
        { "straße", "STRASSE" },
        { "東京 12 ½ · ♯", "東京 12 ½ · ♯" },
        { "", "" },
    };
    const std::string localeBefore = std::setlocale (LC_ALL, nullptr);
    for (const auto& row : table)
        EXPECT_EQ (vesk::text::capitals (juce::String::fromUTF8 (row.text)), juce::String::fromUTF8 (row.shown)) << row.text;
    EXPECT_EQ (std::setlocale (LC_ALL, nullptr), localeBefore);
}
