#include "SymbolText.h"

#include <map>
#include <utility>
#include <vector>

namespace vesk
{
namespace
{
juce::String outlineKey (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    juce::Path path;
    if (! glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), path);
    return path.toString();
}

struct Run
{
    juce::String text;
    bool symbol = false;
};

std::vector<Run> splitRuns (const juce::Font& font, const juce::String& text)
{
    // Each run is cut from the text once it ends: a long text is never copied per character.
    std::vector<Run> runs;
    auto start = text.getCharPointer();
    bool startSymbol = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto here = p;
        const auto symbol = lacksGlyph (font, p.getAndAdvance());
        if (here == start)
            startSymbol = symbol;
        else if (symbol != startSymbol)
        {
            runs.push_back ({ juce::String (start, here), startSymbol });
            start = here;
            startSymbol = symbol;
        }
    }
    if (! start.isEmpty())
        runs.push_back ({ juce::String (start, text.getCharPointer().findTerminatingNull()), startSymbol });
    return runs;
}

juce::Font runFont (const juce::Font& font, const Run& run)
{
    return run.symbol ? symbolFont (font.getHeight()) : font;
}

float runsWidth (const juce::Font& font, const std::vector<Run>& runs)
{
    float width = 0.0f;
    for (const auto& run : runs)
        width += runFont (font, run).getStringWidthFloat (run.text);
    return width;
}

/** The first count characters of the runs. */
std::vector<Run> firstCharacters (const std::vector<Run>& runs, int count)
{
    std::vector<Run> kept;
    for (const auto& run : runs)
    {
        if (count <= 0)
            break;
        kept.push_back ({ run.text.substring (0, count), run.symbol });
        count -= run.text.length();
    }
    return kept;
}

/** Keeps the longest start of the runs that fits in width with an ellipsis after it, found by halving:
    a long text (a preset description from a file) must not be measured again once per character. */
void fitWithEllipsis (const juce::Font& font, std::vector<Run>& runs, float width)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto room = width - font.getStringWidthFloat (ellipsis);
    int total = 0;
    for (const auto& run : runs)
        total += run.text.length();

    int fits = 0, tooLong = total + 1;
    while (tooLong - fits > 1)
    {
        const int mid = (fits + tooLong) / 2;
        if (runsWidth (font, firstCharacters (runs, mid)) <= room)
            fits = mid;
        else
            tooLong = mid;
    }
    runs = firstCharacters (runs, fits);
    runs.push_back ({ ellipsis, false });
}
}

juce::Font symbolFont (float height)
{
    return juce::Font ("DejaVu Sans", height, juce::Font::plain);
}

bool lacksGlyph (const juce::Font& font, juce::juce_wchar c)
{
    if (c < 0x2000 || juce::CharacterFunctions::isWhitespace (c))
        return false;

    auto* typeface = font.getTypefacePtr().get();
    if (typeface == nullptr)
        return false;

    // Message thread only: painters ask, and the answer never changes for a typeface.
    static std::map<std::pair<juce::Typeface*, juce::juce_wchar>, bool> known;
    const auto key = std::make_pair (typeface, c);
    if (auto found = known.find (key); found != known.end())
        return found->second;

    // A character the face lacks gets the face's .notdef box: the same outline as a private-use point.
    const auto lacks = outlineKey (*typeface, c) == outlineKey (*typeface, (juce::juce_wchar) 0xe000);
    known.emplace (key, lacks);
    return lacks;
}

void drawSymbol (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const char* utf8Glyph, float size)
{
    g.setColour (colour);
    g.setFont (symbolFont (size));
    g.drawText (juce::String::fromUTF8 (utf8Glyph != nullptr ? utf8Glyph : ""), area, juce::Justification::centred, false);
}

float kitTextWidth (const juce::Font& font, const juce::String& text)
{
    return runsWidth (font, splitRuns (font, text));
}

void drawKitText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                  juce::Justification justification, bool useEllipsis)
{
    auto runs = splitRuns (font, text);
    const auto plain = runs.empty() || (runs.size() == 1 && ! runs.front().symbol);
    if (plain)
    {
        g.setFont (font);
        g.drawText (text, area, justification, useEllipsis);
        return;
    }

    if (useEllipsis && runsWidth (font, runs) > area.getWidth())
        fitWithEllipsis (font, runs, area.getWidth());

    const auto width = runsWidth (font, runs);
    auto x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += (area.getWidth() - width) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x += area.getWidth() - width;

    for (const auto& run : runs)
    {
        const auto f = runFont (font, run);
        const auto w = f.getStringWidthFloat (run.text);
        g.setFont (f);
        // Each run is placed in the full-height band so its own ascent centres it as drawText would.
        g.drawText (run.text, juce::Rectangle<float> (x, area.getY(), w + 1.0f, area.getHeight()),
                    justification.getOnlyVerticalFlags() | juce::Justification::left, false);
        x += w;
    }
}
}
