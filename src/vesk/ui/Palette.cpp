/*
 * Defines the interface colour constants and derives warm versions of the slate ramp and paper by
 * tinting each one. The derived colours are computed by dynamic initialisation, in definition
 * order, using `warm` and the constants defined above them.
 */
#include "Palette.h"

namespace vesk::palette
{
// Builds a tint with amber's hue and saturation but the base's lightness and alpha, then blends
// the base half-way towards it. The result therefore keeps the base's alpha and stays near its
// lightness.
juce::Colour warm (juce::Colour base)
{
    // amber's value, not the constant: this runs while the palette itself is being made.
    const juce::Colour source { 0xffc68a26 };
    const auto tint = juce::Colour::fromHSL (source.getHue(), source.getSaturationHSL(), base.getLightness(),
                                             base.getFloatAlpha());
    // The 0.5 blend is component-wise, so each channel lands midway between the base and the tint.
    return base.interpolatedWith (tint, 0.5f);
}

const juce::Colour slate1 { 0xff0e1424 };
const juce::Colour slate2 { 0xff172036 };
const juce::Colour slate3 { 0xff222d48 };
const juce::Colour slate4 { 0xff323e5c };
const juce::Colour slate5 { 0xff4a5672 };
const juce::Colour slate6 { 0xff68728a };
const juce::Colour slate7 { 0xff8c95a8 };
const juce::Colour slate8 { 0xffb3b9c6 };
const juce::Colour slate9 { 0xffd5d8df };
const juce::Colour slate10 { 0xffebecef };
const juce::Colour paper { 0xfff4f1ea };
const juce::Colour gold { 0xffe4a43c };
const juce::Colour amber { 0xffc68a26 };
const juce::Colour cream { 0xfff3dfae };
const juce::Colour straw { 0xfff5deae };
const juce::Colour parchment { 0xfff3ead3 };
const juce::Colour soot { 0xff1d1a10 };
const juce::Colour umber { 0xff4a3a24 };
const juce::Colour linen { 0xfff3e7cc };
const juce::Colour rust { 0xff8e2a1c };
const juce::Colour shell { 0xfff7ece6 };
const juce::Colour ochre { 0xffca983b };
const juce::Colour ink { 0xff120b04 };
const juce::Colour bark { 0xff36240e };
const juce::Colour orange { 0xffffb04a };
const juce::Colour cyan { 0xff5cc8e0 };
const juce::Colour yellow { 0xffffc758 };
const juce::Colour stone { 0xffe6ddc8 };

// Made when the library loads, after the ramp above (one file: defined in order).
const juce::Colour warmSlate1 = warm (slate1);
// These depend on definition order inside this file. Code in other files must not read them during
// its own static initialisation, because initialisation order across files is unspecified.
const juce::Colour warmSlate2 = warm (slate2);
const juce::Colour warmSlate3 = warm (slate3);
const juce::Colour warmSlate4 = warm (slate4);
const juce::Colour warmSlate5 = warm (slate5);
const juce::Colour warmSlate6 = warm (slate6);
const juce::Colour warmSlate7 = warm (slate7);
const juce::Colour warmSlate8 = warm (slate8);
const juce::Colour warmSlate9 = warm (slate9);
const juce::Colour warmSlate10 = warm (slate10);
// Paper gets the same treatment as the slate ramp.
const juce::Colour warmPaper = warm (paper);
}
