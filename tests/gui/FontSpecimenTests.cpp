/*
 * Draws each of seven UI faces twice, a small label and a large sample line, on the editor's
 * ground colour. It saves the result as a screenshot and checks that enough bright pixels
 * appeared.
 */
#include "GuiRig.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/Palette.h"

#include <gtest/gtest.h>

// The seven embedded faces as painters get them, on the editor's ground.
TEST (FontSpecimen, SevenFaces)
{
    const char* names[] = { "Barlow Condensed Regular", "Barlow Condensed SemiBold", "Barlow Condensed Bold",
                            "Barlow Condensed Black",   "Barlow Regular",            "Barlow SemiBold",
                            "Barlow Bold" };
    // Seven rows 56 tall, with 10 pixels of margin above and below: 412 pixels in all.
    juce::Image image (juce::Image::RGB, 1100, 7 * 56 + 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (vesk::palette::slate2);
        for (int face = 0; face < 7; ++face)
        {
            const auto y = 10.0f + 56.0f * (float) face;
            g.setColour (vesk::palette::warmSlate8);
            g.setFont (vesk::uiFont (face, 11.5f, 0.12f));
            g.drawText (juce::String (face) + "  " + names[face], juce::Rectangle<float> (20, y, 300, 18),
                        juce::Justification::centredLeft);
            g.setColour (vesk::palette::warmPaper);
            g.setFont (vesk::uiFont (face, 26.0f, 0.02f));
            g.drawText (juce::String::fromUTF8 ("QUAREL EQ \xc2\xb7 4-BAND PARALLEL PASSIVE EQ 0123456789 \xe2\x80\xba \xe2\x88\x92"),
                        juce::Rectangle<float> (20, y + 18, 1060, 34), juce::Justification::centredLeft);
        }
    }
    const auto file = GuiRig::saveScreenshot (image, "font-specimen");
    ASSERT_TRUE (file.existsAsFile());

    int lit = 0;
    // Samples every second pixel in each direction, about 113,000 of them. At least 2000 must be
    // brighter than 0.6.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            lit += image.getPixelAt (x, y).getBrightness() > 0.6f;
    EXPECT_GT (lit, 2000) << "text was drawn";
}
