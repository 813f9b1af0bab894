#pragma once

#include "vesk/ui/GlassButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostival::ui
{
/**
    The start-up page: one tile per quick-start preset in rows of three, a START and a BROWSE ALL key
    and a "Show at start-up" toggle. It knows presets and settings only through its callbacks. The
    panel sizes itself to 1100 x 470; the owner places it. Message thread only.
*/
class QuickStartPanel : public juce::Component
{
public:
    struct Tile
    {
        juce::String title;
        juce::String description;
        juce::String summary;
        juce::String presetName; // handed to start
    };

    struct Callbacks
    {
        std::function<void (const juce::String&)> start; // a tile's presetName
        std::function<void()> browseAll;
        std::function<void()> close;                     // after every start attempt
        std::function<bool()> showAtStartup;             // asked once; empty: the toggle starts ticked
        std::function<void (bool)> setShowAtStartup;
    };

    /** The toggle's tick: an amber box with a white check. */
    class Check : public juce::LookAndFeel_V4
    {
    public:
        void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                          bool ticked, bool enabled, bool highlighted, bool down) override;
    };

    static constexpr const char* productName = "QUAREL EQ";

    /** One line of text the panel draws itself, in its font and colour, left-aligned in its area. */
    struct TextRun
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    /** The point size of the panel's smallest texts: 15 stays 9 px high when the editor is at 75 % (the panel
        shows at 0.82 of the editor's scale), the smallest height that reads at a glance. */
    static constexpr float smallTextSize = 15.0f;

    /** Binds the toggle to the setting quickStartAtStartup: read when the panel is built, each click
        written through the locked settings update. */
    static void bindStartupSetting (Callbacks& callbacks);

    QuickStartPanel (std::vector<Tile> tiles, int initialIndex, Callbacks callbacks, std::unique_ptr<juce::Drawable> logo);
    ~QuickStartPanel() override;

    /** Starts the selected tile's preset when there is one, then always closes. */
    void startSelected();
    /** The tile under a point, or -1. */
    int tileAt (juce::Point<int> point) const;
    static juce::Rectangle<int> tileBounds (int index);
    /** Every text the panel draws itself, line by line, where it draws it: a description or summary too long
        for one line takes two, and only a third line would end in an ellipsis. Painting draws exactly these. */
    std::vector<TextRun> textRuns() const;

    int getSelected() const noexcept { return selected; }
    int getNumTiles() const noexcept { return (int) tiles.size(); }
    vesk::GlassButton& getStartKey() noexcept { return startKey; }
    vesk::GlassButton& getBrowseKey() noexcept { return browseKey; }
    juce::ToggleButton& getStartupToggle() noexcept { return startupToggle; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void select (int index);
    void paintTile (juce::Graphics& g, int index);
    void addTileRuns (std::vector<TextRun>& runs, int index) const;

    std::vector<Tile> tiles;
    int selected = 0;
    Callbacks callbacks;
    std::unique_ptr<juce::Drawable> logo;
    vesk::GlassButton browseKey { "BROWSE ALL" };
    vesk::GlassButton startKey { "START" };
    juce::ToggleButton startupToggle { "Show at start-up" };
    Check check;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickStartPanel)
};
}
