// Pixel checks on screenshots of the real editor for what a user reads on the faceplate: bypassed keys,
// section titles and their rules, crowded labels, screws, the screen's readouts and the value editor.
#include "GuiRig.h"
#include "PeerInput.h"
#include "editor/SkinLayout.h"
#include "ostival/ui/ControlDrawing.h"
#include "ostival/ui/Faceplate.h"
#include "ostival/ui/PanelControl.h"
#include "ostival/ui/PanelDrawing.h"
#include "ostival/ui/ScreenPainter.h"
#include "ostival/ui/ValueEditorField.h"
#include "vesk/ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>

using namespace ostival::ui;

namespace
{
/** Relative luminance (WCAG) of an opaque colour. */
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

/** A screenshot of the editor at one scale, read in the panel's units. */
struct Shot
{
    juce::Image image;
    float scale = 1.0f;
    juce::Point<float> panelOrigin; // the panel's (0, 0) in the editor, in pixels

    int px (float x) const { return (int) std::floor (panelOrigin.x + x * scale); }
    int py (float y) const { return (int) std::floor (panelOrigin.y + y * scale); }
    juce::Colour at (float x, float y) const { return image.getPixelAt (px (x), py (y)); }

    /** Calls visit (pixel colour) for every pixel whose centre lies in the area (panel units). */
    void forEach (juce::Rectangle<float> area, const std::function<void (juce::Colour)>& visit) const
    {
        for (int j = py (area.getY()); j < py (area.getBottom()); ++j)
            for (int i = px (area.getX()); i < px (area.getRight()); ++i)
                visit (image.getPixelAt (i, j));
    }

    double peakLuminance (juce::Rectangle<float> area) const
    {
        double peak = 0.0;
        forEach (area, [&] (juce::Colour c) { peak = std::max (peak, luminance (c)); });
        return peak;
    }

    /** Whether a pixel of columns [i0, i1] and rows [j0, j1] is darker than the threshold (ink on the gold doors). */
    bool anyDark (int i0, int i1, int j0, int j1, double threshold = 0.16) const
    {
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                if (luminance (image.getPixelAt (i, j)) < threshold)
                    return true;
        return false;
    }

    /** Whether a pixel of columns [i0, i1] and rows [j0, j1] is lighter than the threshold. */
    bool anyLight (int i0, int i1, int j0, int j1, double threshold) const
    {
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                if (luminance (image.getPixelAt (i, j)) > threshold)
                    return true;
        return false;
    }

    float unitsFromPixels (int pixels) const { return (float) pixels / scale; }
};

/** An editor at a stored interface size; the panel's timer and posted calls have run. */
class EditorAtScale
{
public:
    explicit EditorAtScale (float scale) : rig (scale), editor (rig.openEditor()), panel (editor.getPanel())
    {
        GuiRig::pumpUntil ([this, scale] { return std::abs ((float) editor.getWidth() - 1100.0f * scale) < 1.0f; });
    }

    Shot shoot (const juce::String& name)
    {
        Shot shot;
        shot.scale = (float) editor.getWidth() / 1100.0f;
        shot.panelOrigin = editor.getLocalPoint (&panel, juce::Point<float>());
        shot.image = juce::ImageFileFormat::loadFrom (
            rig.snapshot (name + "-" + juce::String (juce::roundToInt (shot.scale * 100.0f))));
        return shot;
    }

    /** Bypass on, and the lamps faded to their bypass level as the panel's timer fades them. */
    void bypass()
    {
        rig.set ("bypass", 1.0f);
        for (int t = 0; t < 60 && panel.getPowerLevel() > 0.151f; ++t)
            panel.tick (1.0 / 30.0);
        ASSERT_LT (panel.getPowerLevel(), 0.16f);
    }

    GuiRig rig;
    QuarelEditor& editor;
    QuarelPanel& panel;
};

juce::Rectangle<float> boxOf (const juce::String& part) { return jsonRect (skinPart (part)["box"]); }

juce::Rectangle<float> sectionOf (const char* name, int index = -1)
{
    const auto value = skinLayout()["sections"][name];
    return jsonRect (index >= 0 ? value[index] : value);
}

/** The middle third of a key's height, inside its edges: where its legend is and its edge light is not. */
juce::Rectangle<float> legendArea (const juce::String& part)
{
    const auto box = boxOf (part);
    return box.reduced (2.0f, box.getHeight() / 3.0f);
}

const float scales[] = { 0.75f, 1.0f, 2.0f };
}

TEST (FaceplateFinish, InBypassTheSelectedKeyLegendStaysTheBrightest)
{
    // The selected position's legend against the other position of the same switch.
    const struct { const char* parameter; float value; const char* selected; const char* other; } keys[] = {
        { "a1Shelf", 1.0f, "b0_type1", "b0_type0" }, // SHELF, BELL
        { "step", 0.0f, "step0", "step1" },          // HW, HALF
        { "phase", 0.0f, "phase0", "phase1" },       // NATURAL, LINEAR
        { "iron", 1.0f, "iron1", "iron0" },          // IRON, CLEAN
    };
    for (const auto scale : scales)
    {
        EditorAtScale at (scale);
        for (const auto& k : keys)
            at.rig.set (k.parameter, k.value);
        const auto running = at.shoot ("faceplate-keys");
        at.bypass();
        const auto bypassed = at.shoot ("faceplate-keys-bypassed");

        for (const auto& k : keys)
        {
            const auto selected = bypassed.peakLuminance (legendArea (k.selected));
            const auto other = bypassed.peakLuminance (legendArea (k.other));
            EXPECT_GT (selected, other * 1.1) << k.selected << " at " << scale;
            EXPECT_GT (selected, 0.6) << k.selected << " reads at a glance, at " << scale;

            // Running, the selected key is the bright one with a dark legend: its face outshines the other key.
            EXPECT_GT (running.peakLuminance (legendArea (k.selected)), 0.5) << k.selected;
            const auto face = boxOf (k.selected).reduced (3.0f, 3.0f).withHeight (2.0f);
            EXPECT_LT (bypassed.peakLuminance (face), running.peakLuminance (face) * 0.5)
                << k.selected << ": bypassed, the key itself is dimmer";
        }
    }
}

/** What the pixels show along a section frame's top rule: the title's letters, the rule's two ends and the
    legends beneath the title, in pixels of the screenshot. */
struct TitleInk
{
    juce::Rectangle<int> title;          // its letters' ink, from the top of the capitals to their foot
    int ruleLeftEnd = 0, ruleRightStart = 0; // the last dark column of the left rule, the first of the right one
    std::vector<juce::Rectangle<int>> legends; // one box per letter (or letters that touch) below the rule
};

TitleInk findTitleInk (const Shot& shot, juce::Rectangle<float> frame)
{
    // Dark pixels (ink and rules on the gold) inside the frame's side rules, from well above the top rule to
    // just above the keys' wells, grouped into touching pieces.
    const auto y = frame.getY();
    const auto i0 = shot.px (frame.getX() + 1.5f), i1 = shot.px (frame.getRight() - 1.5f);
    const auto j0 = shot.py (y - 9.0f), j1 = shot.py (y + 12.0f);
    const auto ruleTop = shot.py (y - 1.0f), ruleBottom = shot.py (y + 1.0f); // rows the rule may darken
    const auto w = i1 - i0 + 1, h = j1 - j0 + 1;
    std::vector<int> piece ((size_t) (w * h), -1);
    const auto dark = [&] (int i, int j) { return shot.anyDark (i, i, j, j); };
    std::vector<juce::Rectangle<int>> boxes;
    std::vector<bool> reachesAbove;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
        {
            if (! dark (i, j) || piece[(size_t) ((j - j0) * w + i - i0)] >= 0)
                continue;
            const auto id = (int) boxes.size();
            boxes.push_back ({ i, j, 1, 1 });
            reachesAbove.push_back (false);
            std::vector<juce::Point<int>> todo { { i, j } };
            piece[(size_t) ((j - j0) * w + i - i0)] = id;
            while (! todo.empty())
            {
                const auto p = todo.back();
                todo.pop_back();
                boxes[(size_t) id] = boxes[(size_t) id].getUnion ({ p.x, p.y, 1, 1 });
                reachesAbove[(size_t) id] = reachesAbove[(size_t) id] || p.y < ruleTop;
                for (int dj = -1; dj <= 1; ++dj)
                    for (int di = -1; di <= 1; ++di)
                    {
                        const auto q = p + juce::Point<int> (di, dj);
                        if (q.x < i0 || q.x > i1 || q.y < j0 || q.y > j1 || piece[(size_t) ((q.y - j0) * w + q.x - i0)] >= 0
                            || ! dark (q.x, q.y))
                            continue;
                        piece[(size_t) ((q.y - j0) * w + q.x - i0)] = id;
                        todo.push_back (q);
                    }
            }
        }

    // The title: the pieces that rise above the rule. Its columns are those dark above or below the rule's rows
    // (a letter that touches the rule takes the rule into its piece, not into its width).
    TitleInk found;
    int left = i1 + 1, right = i0 - 1, top = j1, bottom = j0;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1 && (j < ruleTop || j > ruleBottom); ++i)
            if (const auto id = piece[(size_t) ((j - j0) * w + i - i0)]; id >= 0 && reachesAbove[(size_t) id])
                left = std::min (left, i), right = std::max (right, i);
    for (size_t id = 0; id < boxes.size(); ++id)
        if (reachesAbove[id])
            top = std::min (top, boxes[id].getY()), bottom = std::max (bottom, boxes[id].getBottom() - 1);
        else if (boxes[id].getY() > ruleBottom)
            found.legends.push_back (boxes[id]);
    found.title = { left, top, right - left + 1, bottom - top + 1 };

    // The rule runs from each side in towards the title, as far as its rows stay dark.
    const auto ruleAt = [&] (int i) { return shot.anyDark (i, i, ruleTop, ruleBottom, 0.2); };
    auto end = i0;
    while (end + 1 < left && ruleAt (end + 1))
        ++end;
    auto start = i1;
    while (start - 1 > right && ruleAt (start - 1))
        --start;
    found.ruleLeftEnd = end;
    found.ruleRightStart = start;
    return found;
}

/** The clear pixels between two boxes: across the gap where they lie side by side, or above each other. */
int clearPixels (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    const auto across = std::max (b.getX() - a.getRight(), a.getX() - b.getRight());
    const auto down = std::max (b.getY() - a.getBottom(), a.getY() - b.getBottom());
    return std::max (across, down);
}

TEST (FaceplateFinish, SectionTitlesKeepOneClearGapToTheirRuleAndTheLegendsBeneath)
{
    static_assert (sectionTitleClearance >= 4.0f, "a gap that shows at 75 %");
    const struct { const char* title; juce::Rectangle<float> area; bool legends; } sections[] = {
        { "LOW", sectionOf ("bands", 0), true },   { "WARMTH", sectionOf ("bands", 1), true },
        { "PRESENCE", sectionOf ("bands", 2), true }, { "AIR", sectionOf ("bands", 3), true },
        { "FILTER", sectionOf ("filter"), false }, { "OUTPUT", sectionOf ("output"), false },
    };
    for (const auto scale : scales)
    {
        EditorAtScale at (scale);
        const auto shot = at.shoot ("faceplate-sections");
        // One gap for every title: the drawn one, give or take the edge pixels that shading turns dark or not.
        const auto pixel = 1.0f / shot.scale;
        const auto least = sectionTitleClearance - 1.5f * pixel;
        const auto most = sectionTitleClearance + 1.5f * pixel;
        for (const auto& s : sections)
        {
            const auto ink = findTitleInk (shot, s.area);
            ASSERT_FALSE (ink.title.isEmpty()) << s.title << " at " << scale;
            const auto left = shot.unitsFromPixels (ink.title.getX() - ink.ruleLeftEnd - 1);
            const auto right = shot.unitsFromPixels (ink.ruleRightStart - ink.title.getRight());
            EXPECT_GE (left, least) << s.title << ": to the left rule, at " << scale;
            EXPECT_LE (left, most) << s.title << ": to the left rule, at " << scale;
            EXPECT_GE (right, least) << s.title << ": to the right rule, at " << scale;
            EXPECT_LE (right, most) << s.title << ": to the right rule, at " << scale;
            EXPECT_NEAR (shot.unitsFromPixels (ink.title.getX() + ink.title.getRight() - 2 * shot.px (0.0f)) / 2.0f,
                         s.area.getCentreX(), 2.0f) << s.title << " is centred";

            // The IN and SOLO legends under a band's title: found, and as clear of it as the rule.
            EXPECT_EQ (ink.legends.size() >= 2, s.legends) << s.title << ": the letters of IN and SOLO, at " << scale;
            for (const auto& legend : ink.legends)
                EXPECT_GE (shot.unitsFromPixels (clearPixels (ink.title, legend)), least)
                    << s.title << " over the legend ink at " << legend.toString() << ", at " << scale;
        }
    }
}

TEST (FaceplateFinish, CrowdedPlacesKeepClear)
{
    for (const auto scale : scales)
    {
        EditorAtScale at (scale);
        at.rig.set ("a1Shelf", 0.0f); // band 1: BELL lit, SHELF unlit
        at.rig.set ("a2Shelf", 1.0f); // band 2: SHELF lit, BELL unlit
        const auto shot = at.shoot ("faceplate-crowded");
        for (int band = 0; band < 4; ++band)
        {
            // "BANDWIDTH" above the FREQ scale's top labels: a clear band of rows between their letters.
            const auto b = "b" + juce::String (band) + "_";
            const auto freq = jsonPoint (skinPart (b + "freq")["centre"]);
            const auto rowDark = [&] (int j) { return shot.anyDark (shot.px (freq.x - 24.0f), shot.px (freq.x + 24.0f), j, j); };
            const auto bottom = shot.py (freq.y);
            auto j = shot.py (jsonPoint (skinPart (b + "bw")["centre"]).y + 30.0f);
            while (! rowDark (j) && j < bottom) ++j; // the top of "BANDWIDTH"
            while (rowDark (j) && j < bottom) ++j;   // its foot
            const auto clearFrom = j;
            while (! rowDark (j) && j < bottom) ++j; // the top of the highest FREQ label
            ASSERT_LT (j, bottom) << "band " << band;
            EXPECT_GE (shot.unitsFromPixels (j - clearFrom), 2.5f) << "BANDWIDTH over the FREQ labels of band " << band << " at " << scale;
        }

        // Unlit BELL and SHELF legends, light on the dark key, leave room to the key's edges. The two keys
        // share 2 units and SHELF is drawn over BELL's right edge.
        for (const auto* part : { "b0_type1", "b1_type0" })
        {
            const auto box = boxOf (part);
            const auto faceLeft = box.getX() + 0.5f;
            const auto faceRight = juce::String (part).endsWith ("0") ? boxOf ("b1_type1").getX() + 0.5f : box.getRight() - 0.5f;
            int left = shot.px (faceRight), right = shot.px (faceLeft);
            for (int i = shot.px (faceLeft + 1.0f); i < shot.px (faceRight - 1.0f); ++i)
                if (shot.anyLight (i, i, shot.py (box.getCentreY() - 3.0f), shot.py (box.getCentreY() + 3.0f), 0.3))
                    left = std::min (left, i), right = std::max (right, i + 1);
            ASSERT_LT (left, right) << part;
            EXPECT_GE (shot.unitsFromPixels (left - shot.px (faceLeft)), 2.5f) << part << " at " << scale;
            EXPECT_GE (shot.unitsFromPixels (shot.px (faceRight) - right), 2.5f) << part << " at " << scale;
        }
    }
}

TEST (FaceplateFinish, NoScrewSitsOnASectionFrame)
{
    juce::Array<juce::Rectangle<float>> frames;
    for (int band = 0; band < 4; ++band)
        frames.add (sectionOf ("bands", band));
    frames.add (sectionOf ("filter"));
    frames.add (sectionOf ("output"));

    const auto screws = doorScrewCentres();
    ASSERT_EQ (screws.size(), 8u);
    for (const auto screw : screws)
    {
        // The head (radius 9) with its shadow, and a little air.
        const juce::Rectangle<float> head (screw.x - 12.0f, screw.y - 12.0f, 25.5f, 26.5f);
        for (const auto& frame : frames)
        {
            const auto rules = frame.expanded (1.5f);
            const auto inside = frame.reduced (1.5f);
            EXPECT_FALSE (rules.intersects (head) && ! inside.contains (head))
                << "screw at " << screw.x << ", " << screw.y << " on the frame " << frame.toString();
        }
    }
}

TEST (FaceplateFinish, ReadoutsHideTheGridAndReadAtAGlance)
{
    const auto screen = ScreenPainter::readGeometry();
    const float gridHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    const float gridDb[] = { -12, -6, 0, 6, 12 };
    for (const auto scale : scales)
    {
        EditorAtScale at (scale);
        const auto shot = at.shoot ("screen-readouts");
        for (const auto* part : { "truegain", "mix", "matchamt", "gainstep" })
        {
            const auto box = boxOf (part);
            const auto ground = shot.at (box.getX() + 3.0f, box.getCentreY());
            int crossings = 0;
            for (const auto hz : gridHz)
                if (const auto x = frequencyX (hz); x > box.getX() + 3.0f && x < box.getRight() - 3.0f)
                    for (const auto y : { box.getY() + 1.5f, box.getBottom() - 1.5f })
                    {
                        ++crossings;
                        EXPECT_LE (channelDistance (shot.at (x, y), ground), 2) << part << ": the " << hz << " Hz line";
                    }
            for (const auto db : gridDb)
                if (const auto y = screen.mid - db * screen.dbPx / screen.db; y > box.getY() && y < box.getBottom())
                    for (const auto x : { box.getX() + 3.0f, box.getRight() - 3.0f })
                    {
                        ++crossings;
                        EXPECT_LE (channelDistance (shot.at (x, y), ground), 2) << part << ": the " << db << " dB line";
                    }
            EXPECT_GT (crossings, 0) << part << " lies on the grid";

            // The brightest text pixel against the box, at a size where a stroke fills whole pixels.
            if (scale >= 2.0f)
            {
                juce::Colour brightest = ground;
                shot.forEach (box.reduced (6.0f, 2.0f), [&] (juce::Colour c)
                              { brightest = luminance (c) > luminance (brightest) ? c : brightest; });
                EXPECT_GE (contrast (brightest, ground), 7.0) << part;
            }
        }
    }
}

TEST (FaceplateFinish, ValueEditorIsAWarmFieldWithAReadableSelection)
{
    for (const auto scale : scales)
    {
        EditorAtScale at (scale);
        ASSERT_TRUE (GuiRig::bringToFront (at.rig.window()));
        at.rig.set ("a2Gain", 6.0f);
        at.panel.showValueEditor ("a2Gain");
        auto* box = at.panel.getValueEditor();
        ASSERT_NE (box, nullptr);
        ASSERT_EQ (box->getHighlightedRegion().getLength(), box->getText().length());
        const auto shot = at.shoot ("panel-value-editor-warm");
        const auto field = box->getBounds().toFloat();

        // The selection behind the text: gold over the dark field, the text on it paper white.
        const auto selection = ValueEditorField::selectionColour();
        const auto fill = ValueEditorField::fillColour();
        const auto selectionGround = fill.overlaidWith (selection);
        // The commonest colour among the selected letters: the ground they stand on.
        std::map<juce::uint32, int> counts;
        shot.forEach (field.withSizeKeepingCentre (16.0f, 8.0f), [&] (juce::Colour c) { ++counts[c.getARGB()]; });
        const auto inSelection = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                                 [] (auto& a, auto& b) { return a.second < b.second; })->first);
        EXPECT_LE (channelDistance (inSelection, selectionGround), 3) << "the selection's gold at " << scale;
        EXPECT_GT (selectionGround.getRed(), selectionGround.getBlue() + 25) << "a warm selection";
        EXPECT_GE (contrast (vesk::palette::warmPaper, selectionGround), 7.0) << "selected text reads";
        double textPeak = 0.0;
        shot.forEach (field.reduced (8.0f, 5.0f), [&] (juce::Colour c) { textPeak = std::max (textPeak, luminance (c)); });
        EXPECT_GT (textPeak, 0.5) << "the text shows at " << scale;

        // Outside the selection: the dark warm field inside a gold rim.
        const auto corner = shot.at (field.getX() + 3.0f, field.getBottom() - 3.0f);
        EXPECT_LT (corner.getBrightness(), 0.15f);
        EXPECT_GE (corner.getRed(), corner.getBlue()) << "warm, not the default blue";
        const auto rim = shot.at (field.getCentreX(), field.getBottom() - 0.5f);
        EXPECT_GT (rim.getRed(), rim.getBlue() + 30) << "a gold rim at " << scale;
    }
}

TEST (FaceplateFinish, ValueBoxReadsTheFaceplatesFrequencyNotation)
{
    EditorAtScale at (1.0f);
    ASSERT_TRUE (GuiRig::bringToFront (at.rig.window())); // the box closes when the window loses the focus
    const auto controlOf = [&] (const juce::String& part) -> QuarelPanel::Control*
    {
        for (const auto& c : at.panel.getControls())
            if (c->partName == part)
                return c.get();
        return nullptr;
    };

    // Typed as a user types: a Ctrl-click on the knob opens the box with its text selected, the keys replace
    // it and Return sets it. The HPF and LPF knobs read the labels of their own scales the same way. A text
    // without a number takes a band to its lowest frequency and a filter to OFF, as it always has.
    const struct { const char* part; const char* id; float before; const char* text; float after; } rows[] = {
        { "b3_freq", "a4Freq", 8200.0f, "1k5", 1500.0f },   { "b3_freq", "a4Freq", 8200.0f, "1K5", 1500.0f },
        { "b3_freq", "a4Freq", 1500.0f, "8K2", 8200.0f },   { "b3_freq", "a4Freq", 8200.0f, "27K", 27000.0f },
        { "b3_freq", "a4Freq", 8200.0f, "1.2k", 1200.0f },  { "b3_freq", "a4Freq", 8200.0f, "1.2 kHz", 1200.0f },
        { "b3_freq", "a4Freq", 8200.0f, "1.2 KHZ", 1200.0f }, { "b3_freq", "a4Freq", 8200.0f, "800 Hz", 800.0f },
        { "b3_freq", "a4Freq", 8200.0f, "800", 800.0f },    { "b3_freq", "a4Freq", 8200.0f, "garbage", 560.0f },
        { "b1_freq", "a2Freq", 560.0f, "2K7", 2700.0f },    { "b1_freq", "a2Freq", 560.0f, "3k9", 3900.0f },
        { "lpf", "lpfA", 0.0f, "7K5", 6.0f },               { "lpf", "lpfA", 0.0f, "40K", 1.0f },
        { "lpf", "lpfA", 3.0f, "garbage", 0.0f },           { "hpf", "hpfA", 0.0f, "39", 4.0f },
        { "hpf", "hpfA", 0.0f, "120", 6.0f },               { "hpf", "hpfA", 3.0f, "OFF", 0.0f },
    };
    for (const auto& row : rows)
    {
        at.rig.set (row.id, row.before);
        auto* control = controlOf (row.part);
        ASSERT_NE (control, nullptr) << row.part;
        auto& knob = *control;
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        peerinput::pointerTo (knob, centre);
        const auto pos = peerinput::onPeer (knob, centre);
        // The window system reports the Ctrl key through the global modifier state, as X11's events do.
        const auto ctrl = juce::ModifierKeys::ctrlModifier;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (ctrl);
        peerinput::mouse (knob, pos, juce::ModifierKeys (ctrl));
        peerinput::mouse (knob, pos, juce::ModifierKeys (ctrl | juce::ModifierKeys::leftButtonModifier));
        peerinput::mouse (knob, pos, juce::ModifierKeys (ctrl));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (ctrl);
        GuiRig::runPosted();
        ASSERT_NE (at.panel.getValueEditor(), nullptr) << row.part;
        ASSERT_TRUE (at.panel.getValueEditor()->hasKeyboardFocus (true)) << row.part;
        peerinput::type (knob, row.text);
        if (juce::String (row.text) == "1k5")
            at.shoot ("faceplate-value-box-typed");
        peerinput::key (knob, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (GuiRig::pumpUntil ([&] { return at.panel.getValueEditor() == nullptr; })) << row.text;

        auto& p = at.rig.parameter (row.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), row.after, row.after * 1e-5f) << row.part << " '" << row.text << "'";
    }
}
