#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The interface colours. Painters add their own alpha and never change these. The warm colours are
    the cool ramp tinted towards amber, computed when the library loads.
*/
namespace vesk::palette
{
/** The base blended half-way towards amber's hue and saturation at the base's lightness and alpha. */
juce::Colour warm (juce::Colour base);

extern const juce::Colour slate1;
extern const juce::Colour slate2;
extern const juce::Colour slate3;
extern const juce::Colour slate4;
extern const juce::Colour slate5;
extern const juce::Colour slate6;
extern const juce::Colour slate7;
extern const juce::Colour slate8;
extern const juce::Colour slate9;
extern const juce::Colour slate10;
extern const juce::Colour paper;
extern const juce::Colour gold;
extern const juce::Colour amber;
extern const juce::Colour cream;
extern const juce::Colour straw;
extern const juce::Colour parchment;
extern const juce::Colour soot;
extern const juce::Colour umber;
extern const juce::Colour linen;
extern const juce::Colour rust;
extern const juce::Colour shell;
extern const juce::Colour ochre;
extern const juce::Colour ink;
extern const juce::Colour bark;
extern const juce::Colour orange;
extern const juce::Colour cyan;
extern const juce::Colour yellow;
extern const juce::Colour stone;

extern const juce::Colour warmSlate1;
extern const juce::Colour warmSlate2;
extern const juce::Colour warmSlate3;
extern const juce::Colour warmSlate4;
extern const juce::Colour warmSlate5;
extern const juce::Colour warmSlate6;
extern const juce::Colour warmSlate7;
extern const juce::Colour warmSlate8;
extern const juce::Colour warmSlate9;
extern const juce::Colour warmSlate10;
extern const juce::Colour warmPaper;
}
