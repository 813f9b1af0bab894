#include "GuiRig.h"
#include "ostival/ui/PanelControl.h"
#include "ostival/ui/RepaintTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using ostival::ui::QuarelPanel;

namespace
{
/**
    Stands between the panel and its window: records every area the panel asks to repaint, and keeps an
    image of the panel that, as the window's own pixels, is painted again only in those areas. That image
    must always equal a whole fresh paint: an area that changed and was not repainted shows as a difference.
*/
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c)
        : owner (c), kept (juce::Image::ARGB, c.getWidth(), c.getHeight(), true)
    {
        stale.add (owner.getLocalBounds());
        catchUp();
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        stale.add (area);
        return true;
    }
    void releaseResources() override {}

    /** Paints the stale areas into the kept image, as the window does after a repaint. */
    void catchUp()
    {
        if (stale.isEmpty())
            return;
        juce::Graphics g (kept);
        g.reduceClipRegion (stale);
        owner.paintEntireComponent (g, true);
        stale.clear();
    }

    /** Pixels of the kept image that differ from a whole fresh paint, and where they lie. */
    std::pair<int, juce::Rectangle<int>> differencesFromAWholePaint()
    {
        catchUp();
        juce::Image whole (juce::Image::ARGB, kept.getWidth(), kept.getHeight(), true);
        {
            juce::Graphics g (whole);
            owner.paintEntireComponent (g, true);
        }
        const juce::Image::BitmapData a (kept, juce::Image::BitmapData::readOnly), b (whole, juce::Image::BitmapData::readOnly);
        int count = 0;
        juce::Rectangle<int> where;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                if (differ (a.getPixelColour (x, y), b.getPixelColour (x, y)))
                    where = count++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
        return { count, where };
    }

    juce::RectangleList<int> areas;

private:
    // JUCE's renderer may round a translucent blend at the edge of a clip one step apart from the same blend
    // inside a run: where a repaint's edge cuts a translucent shape the window may differ by that step.
    static bool differ (juce::Colour a, juce::Colour b)
    {
        const auto step = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y); };
        return std::max ({ step (a.getAlpha(), b.getAlpha()), step (a.getRed(), b.getRed()), step (a.getGreen(), b.getGreen()),
                           step (a.getBlue(), b.getBlue()) }) > 1;
    }

    juce::Component& owner;
    juce::Image kept;
    juce::RectangleList<int> stale;
};

/** The real editor in a window, its panel's repaints recorded. */
class PanelRepaint : public ::testing::Test
{
protected:
    PanelRepaint()
    {
        rig.set ("mode", 1.0f);
        rig.set ("a2Gain", -4.0f);
        rig.set ("b3Gain", 5.0f);
        editor = &rig.openEditor();
        panel = &editor->getPanel();
        recorder = new RepaintRecorder (*panel);
        panel->setCachedComponentImage (recorder); // the panel owns it
        waitTicks (3);
    }

    ~PanelRepaint() override { panel->setCachedComponentImage (nullptr); }

    void waitTicks (int ticks)
    {
        const auto target = panel->getFrameCount() + ticks;
        ASSERT_TRUE (GuiRig::pumpUntil ([&] { return panel->getFrameCount() >= target; }));
    }

    int indexOf (const juce::String& part) const
    {
        const auto& controls = panel->getControls();
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i]->partName == part)
                return (int) i;
        ADD_FAILURE() << "no control " << part;
        return 0;
    }

    QuarelPanel::Control& control (const juce::String& part) const { return *panel->getControls()[(size_t) indexOf (part)]; }

    /** The screen and each named control's area, clipped to the panel as JUCE clips a repaint. */
    juce::RectangleList<int> areasOf (bool screen, const std::vector<const char*>& parts) const
    {
        const auto& tracker = panel->getRepaintTracker();
        juce::RectangleList<int> list;
        if (screen)
            list.add (tracker.screenArea());
        for (const auto* part : parts)
            list.add (tracker.controlArea ((size_t) indexOf (part)));
        list.clipTo (panel->getLocalBounds());
        return list;
    }

    static juce::MouseEvent mouseOver (juce::Component& c)
    {
        const auto at = c.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
    }

    void expectTheWindowShowsAWholePaint (const char* after)
    {
        const auto [count, where] = recorder->differencesFromAWholePaint();
        EXPECT_EQ (count, 0) << "after " << after << ": stale pixels in " << where.toString();
    }

    GuiRig rig;
    QuarelEditor* editor = nullptr;
    QuarelPanel* panel = nullptr;
    RepaintRecorder* recorder = nullptr;
};
}

TEST_F (PanelRepaint, IdleTicksRepaintNothing)
{
    const struct { const char* state; std::function<void()> enter; } table[] = {
        { "open, no audio", [] {} },
        { "a knob hovered", [this] { control ("b1_freq").mouseEnter (mouseOver (control ("b1_freq"))); } },
        { "bypassed, the lamps faded", [this]
          {
              rig.set ("bypass", 1.0f);
              GuiRig::pumpUntil ([this] { return panel->getPowerLevel() == 0.15f; });
          } },
        { "after audio, the meters down", [this]
          {
              rig.set ("bypass", 0.0f);
              {
                  SignalPlayer player (rig.processor);
                  player.start();
                  GuiRig::pumpUntil ([this] { return panel->getSpectrum().frames() >= 3; });
              }
              GuiRig::pumpUntil ([this]
              {
                  const auto& meters = panel->getMeters();
                  return meters.level (0) + meters.level (1) + meters.level (2) + meters.level (3) == 0.0f
                      && panel->getPowerLevel() == 1.0f;
              });
          } },
    };
    for (const auto& row : table)
    {
        row.enter();
        waitTicks (2); // the change itself repaints
        recorder->areas.clear();
        waitTicks (10);
        EXPECT_TRUE (recorder->areas.isEmpty()) << row.state << ": repainted " << recorder->areas.getBounds().toString();
        expectTheWindowShowsAWholePaint (row.state);
    }
}

TEST_F (PanelRepaint, AMovingScreenRepaintsTheScreenOnly)
{
    SignalPlayer player (rig.processor);
    player.start();
    GuiRig::pumpUntil ([this] { return panel->getSpectrum().frames() >= 3; });
    recorder->areas.clear();
    const auto revision = panel->getSpectrum().revision();
    waitTicks (8);

    EXPECT_GT (panel->getSpectrum().revision(), revision) << "the spectrum moved";
    EXPECT_FALSE (recorder->areas.isEmpty());
    const auto screen = areasOf (true, {});
    for (const auto& area : recorder->areas)
        EXPECT_TRUE (screen.containsRectangle (area)) << area.toString();
    expectTheWindowShowsAWholePaint ("audio");
}

// What an input or a change elsewhere repaints, and that the window never keeps a stale pixel.
TEST_F (PanelRepaint, AControlRepaintsWhenItsValueOrHoverChanges)
{
    const struct
    {
        const char* change;
        std::function<void()> make;
        bool screen;                    // the screen may repaint too
        std::vector<const char*> parts; // none: anything may repaint
    } table[] = {
        { "host moves DRIVE", [this] { rig.set ("drive", 7.0f); }, true, { "drive" } },
        { "host moves the first band's gain", [this] { rig.set ("a1Gain", 6.0f); }, true, { "b0_gain" } },
        { "pointer enters a knob", [this] { control ("b1_freq").mouseEnter (mouseOver (control ("b1_freq"))); }, false, { "b1_freq" } },
        { "pointer leaves it", [this] { control ("b1_freq").mouseExit (mouseOver (control ("b1_freq"))); }, false, { "b1_freq" } },
        { "pointer over a screen readout", [this] { control ("mix").mouseEnter (mouseOver (control ("mix"))); }, false, { "mix" } },
        { "host moves MIX", [this] { rig.set ("mix", 40.0f); }, true, { "mix" } },
        { "host switches IRON", [this] { rig.set ("iron", 2.0f); }, true, { "iron0", "iron1", "iron2" } },
        { "MIDI learn armed on LEVEL", [this] { panel->setMidiLearnState ("level", {}); }, false, {} },
        { "ticks while armed: the mark pulses", [] {}, false, { "level" } },
        { "MIDI learn done", [this] { panel->setMidiLearnState ({}, {}); }, false, {} },
        { "host sets M/S", [this] { rig.set ("mode", 2.0f); }, true, {} },
        { "bypass fades the lamps and the screen", [this] { rig.set ("bypass", 1.0f); }, true, {} },
        { "learning the reference", [this] { panel->startLearning (1); }, true, {} },
    };
    for (const auto& row : table)
    {
        recorder->areas.clear();
        row.make();
        waitTicks (3);
        EXPECT_FALSE (recorder->areas.isEmpty()) << row.change;
        if (row.parts.size() > 0)
        {
            const auto allowed = areasOf (row.screen, row.parts);
            for (const auto& area : recorder->areas)
                EXPECT_TRUE (allowed.containsRectangle (area)) << row.change << ": " << area.toString();
        }
        expectTheWindowShowsAWholePaint (row.change);
    }
}
