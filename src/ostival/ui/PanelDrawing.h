#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    Small drawing and text routines shared by the faceplate's painters and its screen. Coordinates are
    panel units (1100 x 630); the graphics context carries the editor's scale. Texts are set in the
    kit's faces (vesk::uiFont). Message thread.
*/
namespace ostival::ui
{
namespace faceplateColour
{
    inline const juce::Colour ink { 0xff120b04 };         // captions and labels
    inline const juce::Colour tickInk { 0xff36240e };     // scale ticks
    inline const juce::Colour engraveLight { 0xfff3dfae }; // the light copy under engraved text, rules and wells
    inline const juce::Colour engraveRule { 0xff4a3214 };
    inline const juce::Colour well { 0xff0c0b0a };
    inline const juce::Colour red { 0xff8e2a1c };         // "EQ", the gain scales' signs, "CC" marks
    inline const juce::Colour glassTop { 0xff12161b };    // the screen's glass, top to bottom
    inline const juce::Colour glassBottom { 0xff0a0c0f };
}

/** The kit's face at a point size with a letter spacing in ems. */
juce::Font panelFont (float size, float tracking, int face);

/** The width of drawAnchoredText's box. */
inline constexpr float anchoredTextWidth = 400.0f;

/** Text in a 400-wide box 1.6 x size high, vertically centred on y; x is its left edge, centre or right
    edge by the horizontal flags of justification. Never shortened with an ellipsis: what does not fit is
    left out (see fitsAnchoredBox). */
void drawAnchoredText (juce::Graphics& g, const juce::String& text, float x, float y, float size, juce::Colour colour,
                       float tracking, int justification, int face);
/** Where drawAnchoredText puts the ink of a text: the bounds of its glyph outlines, without the letter
    spacing after the last letter or the side bearings. Empty for empty text. */
juce::Rectangle<float> anchoredTextInk (const juce::String& text, float x, float y, float size, float tracking,
                                        int justification, int face);
/** Whether drawAnchoredText shows every letter of text. */
bool fitsAnchoredBox (const juce::String& text, float size, float tracking, int face);
/** Anchored text over a light copy of itself, 0.6 right and 0.7 down: letters cut into the plate. */
void drawEngravedText (juce::Graphics& g, const juce::String& text, float x, float y, float size, juce::Colour colour,
                       float tracking, int justification, int face);

/** The point at radius along an arc from start to end degrees (clockwise from straight up), position 0-1. */
juce::Point<float> pointOnArc (juce::Point<float> centre, float radius, float position, float startDegrees, float endDegrees);

/** The gold of the drawn doors, dark at 0 and bright at 1; t is clamped to 0-1. */
juce::Colour goldRamp (float t);

/** One step of a first-order approach to target with time constant tau seconds. */
float smoothTowards (float current, float target, float elapsedSeconds, float tauSeconds);

/** Scale text of a frequency: 680, 1K, 1K5, 8K2, 27K. */
juce::String knobFrequencyLabel (float hz);
/** 560 Hz, 2.20 kHz, 12.0 kHz. */
juce::String hzText (double hz);
/** +3.5, 0.0, -2.0. */
juce::String dbText (double db);
juce::String stringOrEmpty (const char* text);
/** The band of a part name "b<digit>_...", else -1. */
int bandIndexOf (const juce::String& partName);

/** The plot x of a frequency on the screen's logarithmic axis. */
float frequencyX (double hz);

void drawScrew (juce::Graphics& g, float cx, float cy);
/** A dark recess behind a group of keys. */
void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);
void drawEngravedRule (juce::Graphics& g, float x, float y, float width, float height);
/** How a section frame's title is set: its size and letter spacing (in ems). */
struct SectionTitleSetting
{
    float size;
    float tracking;
};
/** The title at the plate's own size and spacing (11, 0.42) where its letters keep sectionTitleClearance to the
    legends beneath them (their ink) and leave some rule at both ends; else with closer letters (down to 0.16),
    then smaller ones. One rule for every frame, from the shortest title to the longest. */
SectionTitleSetting sectionTitleSetting (const juce::String& title, juce::Rectangle<float> area,
                                         const std::vector<juce::Rectangle<float>>& legendsBeneath);
/** An engraved frame with its title set into a gap of the top rule; the gap clears the title's letters by
    sectionTitleClearance on both sides, and the title clears the legends beneath it by as much. */
void drawSectionFrame (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area,
                       const std::vector<juce::Rectangle<float>>& legendsBeneath = {});
/** The ink bounds of a section frame's title as drawSectionFrame draws it. */
juce::Rectangle<float> sectionTitleInk (const juce::String& title, juce::Rectangle<float> area,
                                        const std::vector<juce::Rectangle<float>>& legendsBeneath = {});
inline constexpr float sectionTitleClearance = 6.0f;

/** Ticks on a knob's 270-degree arc; every majorEvery-th (from the first) reaches majorRadius, thicker. */
void drawScaleTicks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, int count,
                     int majorEvery, float majorRadius, float thickness);
/** Text centred at a position (0-1; outside draws beyond the arc's ends) of a knob's arc. */
void drawScaleLabel (juce::Graphics& g, juce::Point<float> centre, float radius, float position, const juce::String& text,
                     float size, juce::Colour colour);
/** A knob's scale: one tick and label per entry, evenly along the arc, and the title below. */
void drawKnobScale (juce::Graphics& g, const juce::String& partName, const juce::StringArray& labels, const juce::String& title);
void drawLabelLeftOf (juce::Graphics& g, const juce::String& partName, const juce::String& text, float gap, float size);
void drawLabelAbove (juce::Graphics& g, const juce::String& partName, const juce::String& text, float size);
}
