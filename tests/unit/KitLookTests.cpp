/*
 * Tests the kit's looks. The cases check the warm tint that derives each warm palette colour from
 * its base, and the colours the menu and tooltip looks set when built. They also check the
 * clamping of the glass opacity setting, the seven bundled typefaces and how uiFont sizes and
 * tracks them, and the control help lines looked up by key. Most cases are tables of expected ARGB
 * values or strings checked row by row, with the input streamed into each failure message.
 */
#include "editor/ControlHelp.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/ui/MenuLook.h"
#include "vesk/ui/Palette.h"
#include "vesk/ui/TooltipLook.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

// Each warm constant must equal warm() applied to its base, so that the stored constants and the
// function cannot drift apart.
TEST (Palette, WarmColoursFollowTheTintRule)
{
    const struct { juce::Colour derived, base; juce::uint32 expected; } table[] = {
        { palette::warmSlate1, palette::slate1, 0xff1c1816 }, { palette::warmSlate2, palette::slate2, 0xff2c2621 },
        { palette::warmSlate3, palette::slate3, 0xff3d352c }, { palette::warmSlate4, palette::slate4, 0xff544839 },
        { palette::warmSlate5, palette::slate5, 0xff746248 }, { palette::warmSlate6, palette::slate6, 0xff998058 },
        { palette::warmSlate7, palette::slate7, 0xffb5a07f }, { palette::warmSlate8, palette::slate8, 0xffcec0aa },
        { palette::warmSlate9, palette::slate9, 0xffe4dcd0 }, { palette::warmSlate10, palette::slate10, 0xfff2eee8 },
        { palette::warmPaper, palette::paper, 0xfff7f1e7 },
    };
    for (const auto& row : table)
    {
        EXPECT_EQ (row.derived.getARGB(), row.expected) << row.base.toString();
        EXPECT_EQ (palette::warm (row.base).getARGB(), row.expected) << "computed at load time and on demand alike";
    }
}

TEST (Palette, WarmEdgeCases)
{
    const struct { juce::uint32 base, expected; } table[] = {
        { 0xffc68a26, 0xffc68a26 }, // amber is its own tint
        { 0xffe4a43c, 0xffdfa340 }, // gold
        { 0xff000000, 0xff000000 }, { 0xffffffff, 0xffffffff }, // no room for a tint
        { 0x00123456, 0x00000000 }, // transparent stays transparent black
        { 0x80323e5c, 0x80534737 }, // half transparent, blended premultiplied
    };
    // Alpha goes through the tint unchanged: the row with alpha 0x80 keeps it while its colour
    // channels change.
    for (const auto& row : table)
        EXPECT_EQ (palette::warm (juce::Colour (row.base)).getARGB(), row.expected) << juce::String::toHexString ((int) row.base);
}

// findColour gives the colour set for each ID. The LookAndFeel_V4 colour scheme holds its own
// values, so it is checked separately. TooltipLook must set the same three tooltip colours as
// MenuLook.
TEST (KitLooks, ConstructorColours)
{
    MenuLook menu;
    const struct { int id; juce::uint32 argb; } colours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff172036 },
        { juce::PopupMenu::backgroundColourId, 0xe63d352c },
        { juce::PopupMenu::textColourId, 0xfff7f1e7 },
        { juce::PopupMenu::highlightedTextColourId, 0xfff5deae },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x0df3dfae },
        { juce::Slider::thumbColourId, 0xffe4a43c },
        { juce::Slider::trackColourId, 0x99e4a43c },
        { juce::ToggleButton::tickColourId, 0xffe4a43c },
        { juce::TooltipWindow::backgroundColourId, 0xfff3ead3 },
        { juce::TooltipWindow::textColourId, 0xff1d1a10 },
        { juce::TooltipWindow::outlineColourId, 0x00000000 },
    };
    for (const auto& c : colours)
        EXPECT_EQ (menu.findColour (c.id).getARGB(), c.argb) << juce::String::toHexString (c.id);

    const auto& scheme = menu.getCurrentColourScheme();
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::menuBackground).getARGB(), 0xff0e1424u);
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::highlightedFill).getARGB(), 0xffe4a43cu);
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText).getARGB(), 0xfff4f1eau);

    TooltipLook tooltip;
    EXPECT_EQ (tooltip.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xfff3ead3u);
    EXPECT_EQ (tooltip.findColour (juce::TooltipWindow::textColourId).getARGB(), 0xff1d1a10u);
    EXPECT_EQ (tooltip.findColour (juce::TooltipWindow::outlineColourId).getARGB(), 0u);
}

// Opacity and accent are shared settings, so both are saved first and restored at the end for the
// tests that follow. Values below 0 or above 1 clamp to the nearest end, and NaN is stored as 0.
TEST (KitLooks, GlassOpacityStaysWithinZeroAndOne)
{
    const auto before = glassOpacity();
    const auto accent = accentColour();
    const struct { float in, stored; } table[] = { { -0.5f, 0.0f }, { 1.7f, 1.0f }, { 0.3f, 0.3f }, { NAN, 0.0f } };
    for (const auto& row : table)
    {
        setGlassOpacity (row.in);
        EXPECT_EQ (glassOpacity(), row.stored) << row.in;
    }
    setAccentColour (juce::Colour (0xffd6a445));
    EXPECT_EQ (accentColour().getARGB(), 0xffd6a445u);
    setGlassOpacity (before);
    setAccentColour (accent);
}

TEST (KitFonts, SevenFacesByIndex)
{
    const struct { const char* family; const char* style; } faces[] = {
        { "Barlow Condensed", "Regular" }, { "Barlow Condensed", "SemiBold" }, { "Barlow Condensed", "Bold" },
        { "Barlow Condensed", "Black" },   { "Barlow", "Regular" },            { "Barlow", "SemiBold" },
        { "Barlow", "Bold" },
    };
    // Indices 0 to 6 map to the rows of the table. uiTypeface returns the same shared pointer on
    // every call, and a font from uiFont uses that typeface.
    for (int i = 0; i < 7; ++i)
    {
        const auto face = uiTypeface (i);
        ASSERT_NE (face, nullptr) << i;
        EXPECT_EQ (face->getName(), faces[i].family) << i;
        EXPECT_EQ (face->getStyle(), faces[i].style) << i;
        EXPECT_EQ (face.get(), uiTypeface (i).get()) << "one shared typeface per face";
        EXPECT_EQ (uiFont (i, 12.0f, 0.0f).getTypefacePtr().get(), face.get());
    }
}

// The size passed to uiFont is the height in points, so getHeight() is larger. Tracking is given
// in ems and becomes a kerning factor relative to the font height: 11.5 x 0.12 gives 1.38 points,
// divided by getHeight(). Zero tracking gives a factor of exactly zero at every face and size
// tried.
TEST (KitFonts, PointHeightAndTracking)
{
    const auto menu = uiFont (2, 11.5f, 0.12f);
    EXPECT_EQ (menu.getTypefaceName(), "Barlow Condensed");
    EXPECT_EQ (menu.getTypefaceStyle(), "Bold");
    EXPECT_NEAR (menu.getHeightInPoints(), 11.5f, 1e-4f);
    EXPECT_GT (menu.getHeight(), 11.5f) << "the size is the em size, not ascent plus descent";
    EXPECT_NEAR (menu.getExtraKerningFactor(), 11.5f * 0.12f / menu.getHeight(), 1e-6f);

    for (int face : { 0, 3, 6 })
        for (float size : { 9.0f, 15.0f, 40.0f })
        {
            const auto plain = uiFont (face, size, 0.0f);
            EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
            EXPECT_NEAR (plain.getHeightInPoints(), size, 1e-3f);
        }
}

// The file name must match exactly, letter case and extension included; an empty name, a trailing
// space or nullptr gives nullptr. Unlike uiTypeface, each call builds a new typeface.
TEST (KitFonts, TypefaceMatchesWholeFileNamesOnly)
{
    const auto bold = typeface ("Barlow-Bold.ttf");
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->getName(), "Barlow");
    EXPECT_NE (bold.get(), typeface ("Barlow-Bold.ttf").get()) << "each call makes a new typeface";
    for (const char* name : { "barlow-bold.ttf", "Barlow-Bold", "Barlow-Bold.TTF", "BarlowBold_ttf", "", "Barlow-Bold.ttf " })
        EXPECT_EQ (typeface (name), nullptr) << name;
    EXPECT_EQ (typeface (nullptr), nullptr);
}

// Both high-pass keys share one line. The middle dot must be a single code point at index 4, so
// the length of 60 counts it as one character. helpLine joins its two parts with the dot and
// treats nullptr as empty text.
TEST (ControlHelp, LinesByKey)
{
    const juce::juce_wchar middleDot = 0x00b7;
    const auto hpfB = controlHelp ("hpfB");
    EXPECT_EQ (hpfB, controlHelp ("hpfA"));
    EXPECT_EQ (hpfB, juce::String::fromUTF8 ("HPF \xc2\xb7 high-pass: off or 12 to 220 Hz, a gentle passive slope"));
    EXPECT_EQ (hpfB[4], middleDot) << "U+00B7 as one code point";
    EXPECT_EQ (hpfB.length(), 60);

    EXPECT_TRUE (controlHelp ("channel").startsWith (juce::String::fromUTF8 ("CHANNEL \xc2\xb7 LINK: both sides")));
    EXPECT_TRUE (controlHelp ("mode").startsWith (juce::String::fromUTF8 ("CHANNEL \xc2\xb7 LINK: one setting")));
    EXPECT_TRUE (controlHelp ("b2Shelf").endsWith ("a low shelf"));
    EXPECT_TRUE (controlHelp ("a3Shelf").endsWith ("a high shelf"));
    EXPECT_EQ (controlHelp ("a4Freq"), juce::String::fromUTF8 ("AIR FREQ \xc2\xb7 560 Hz to 27 kHz, stepped by STEP"));
    EXPECT_EQ (controlHelp ("b1Shelf"), juce::String::fromUTF8 ("LOW BELL / SHELF \xc2\xb7 a peak, or a low shelf"));
    EXPECT_EQ (controlHelp ("b3On"), juce::String::fromUTF8 ("PRESENCE IN \xc2\xb7 lit: the band is in"));
    EXPECT_TRUE (controlHelp ("matchUndo").startsWith ("UNDO "));
    // A key in the wrong case, a band number past 4, or a filter name without its side letter
    // finds no line.
    for (const char* missing : { "", "Drive", "a5Gain", "hpf" })
        EXPECT_TRUE (controlHelp (missing).isEmpty()) << missing;

    EXPECT_EQ (helpLine (nullptr, nullptr), juce::String::fromUTF8 (" \xc2\xb7 "));
    EXPECT_EQ (helpLine ("A", nullptr), juce::String::fromUTF8 ("A \xc2\xb7 "));
}

TEST (ControlHelp, EveryParameterAndActionHasALine)
{
    // Two sides, four bands and five kinds give 40 band keys, and the named keys add 26, so a
    // count of 66 means every key has a line.
    int count = 0;
    for (const char* prefix : { "a", "b" })
        for (int band = 1; band <= 4; ++band)
            for (const char* kind : { "On", "Shelf", "Gain", "Bw", "Freq" })
                count += controlHelp (prefix + juce::String (band) + kind).isNotEmpty();
    for (const char* key : { "hpfA", "hpfB", "lpfA", "lpfB", "mode", "eqIn", "bypass", "drive", "level", "iron", "autoGain",
                             "delta", "mix", "step", "gainStep", "phase", "trueGain", "solo", "listen", "matchAmt", "os",
                             "channel", "learnRef", "learnSrc", "matchRun", "matchUndo" })
        count += controlHelp (key).isNotEmpty();
    EXPECT_EQ (count, 66);
}
