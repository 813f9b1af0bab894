/*
 * Tests the editor's panel by calling the mouse and wheel handlers of its controls directly with
 * built events, then checking each parameter's normalised or plain value and how many host
 * gestures began and ended. The Panel fixture opens an editor through GuiRig, finds controls by
 * part name, and attaches a ParameterLog that counts callbacks from the processor. Tests call
 * log.reset() after their setup because setting values is counted too. Covers drags, detents, the
 * wheel, keys and lamps, channel views, typed values, the value box, editor lifetime, the
 * faceplate image and the detent tables.
 */
#include "GestureLog.h"
#include "GuiRig.h"
#include "ostival/ui/PanelControl.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using ostival::ui::QuarelPanel;
using Control = QuarelPanel::Control;

namespace
{
/** Counts gestures and value changes of every parameter. */
struct ParameterLog : juce::AudioProcessorListener
{
    // Registers with the processor for its whole life; the destructor takes it off again, so a log
    // must be destroyed before the processor it watches.
    explicit ParameterLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterLog() override { processor.removeListener (this); }

    // Counts every value change from any source, the rig's own sets and setNormalised included,
    // which is why tests reset before the action they measure.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    // Zeroes all three counters at once; the fixture never resets them itself.
    void reset() { begins = ends = changes = 0; }

    juce::AudioProcessor& processor;
    int begins = 0, ends = 0, changes = 0;
};

/** The panel of an open editor, driven with real mouse events. */
class Panel : public ::testing::Test
{
protected:
    // Members start in declaration order: rig, then the editor it opens, then its panel, then the
    // log. The log is declared last, so it is destroyed before rig and is off the processor before
    // the processor goes.
    Panel() : editor (rig.openEditor()), panel (editor.getPanel()), log (rig.processor) {}

    // Linear search on partName. A miss records a non-fatal failure and returns the first control
    // so the test can go on; this relies on the panel having at least one control.
    Control& control (const juce::String& part)
    {
        for (const auto& c : panel.getControls())
            if (c->partName == part)
                return *c;
        ADD_FAILURE() << "no control " << part;
        return *panel.getControls().front();
    }

    // Original and event component are both c, and every time stamp is now. The last argument, the
    // dragged-since-down flag, is true whenever at differs from downAt: a drag 50 px up from the
    // centre sets it, a press at the centre does not.
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                                   juce::Point<float> downAt, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, clicks, at != downAt };
    }

    // Press, drag and release all measure from this one point, so drag offsets are relative to
    // where the press landed.
    static juce::Point<float> centre (Control& c) { return c.getLocalBounds().getCentre().toFloat(); }

    void press (Control& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Calls the handler directly without going through the desktop, so no real pointer state
        // changes.
        c.mouseDown (event (c, centre (c), mods, centre (c)));
    }
    // The position is the centre plus (dx, dy) and the down position stays the centre, so each
    // drag gives the total offset from the press, not a step: drag(-50) then drag(-100) ends 100
    // px up.
    void drag (Control& c, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, float dx = 0.0f)
    {
        c.mouseDrag (event (c, centre (c) + juce::Point<float> (dx, dy), mods, centre (c)));
    }
    // Released with no modifiers, as a mouse-up has no button held.
    void release (Control& c) { c.mouseUp (event (c, centre (c), {}, centre (c))); }
    void click (Control& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press (c, mods);
        release (c);
    }
    // Fills only deltaX, deltaY and isReversed. Shift is sent as shiftModifier alone, with no
    // button flag.
    void wheel (Control& c, float deltaY, bool shift = false, bool reversed = false, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails w {};
        w.deltaX = deltaX;
        w.deltaY = deltaY;
        w.isReversed = reversed;
        c.mouseWheelMove (event (c, centre (c), shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(), centre (c)), w);
    }

    // value is the normalised 0 to 1 value. plain converts it to the parameter's own range, so a
    // frequency comes back in the Hz the tables use.
    float value (const char* id) { return rig.parameter (id).getValue(); }
    float plain (const char* id) { return rig.parameter (id).convertFrom0to1 (value (id)); }
    // Goes through setValueNotifyingHost, so the log counts it as a change; callers reset the log
    // afterwards.
    void setNormalised (const char* id, float v) { rig.parameter (id).setValueNotifyingHost (v); }

    GuiRig rig;
    QuarelEditor& editor;
    QuarelPanel& panel;
    ParameterLog log;
};

// Left button plus shift, used for fine drags.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
}

TEST_F (Panel, DragsMoveKnobsVerticallyInOneGesture)
{
    auto& drive = control ("drive");
    // From 0.3: 100 px up gives 0.8, so 200 px covers the whole range; with shift 100 px gives
    // 0.4, a fifth of that speed. 300 px up clamps at 1.0 and 100 px down clamps at 0.0.
    const struct { float dy; juce::ModifierKeys mods; float expected; } table[] = {
        { -100.0f, juce::ModifierKeys::leftButtonModifier, 0.8f }, { -100.0f, shift, 0.4f },
        { -300.0f, juce::ModifierKeys::leftButtonModifier, 1.0f }, { 100.0f, juce::ModifierKeys::leftButtonModifier, 0.0f },
    };
    for (const auto& row : table)
    {
        setNormalised ("drive", 0.3f);
        log.reset();
        press (drive, row.mods);
        EXPECT_TRUE (drive.dragging);
        // Two drags per press: the first goes half way, but because offsets are absolute the value
        // depends only on the second, and both must fall in one gesture.
        drag (drive, row.dy * 0.5f, row.mods);
        drag (drive, row.dy, row.mods);
        EXPECT_NEAR (value ("drive"), row.expected, 1e-5f) << row.dy;
        // moved is expected to stay set until the release.
        EXPECT_TRUE (drive.moved);
        release (drive);
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        EXPECT_FALSE (drive.dragging);
    }

    setNormalised ("drive", 0.3f);
    log.reset();
    press (drive);
    drag (drive, -0.4f);
    drag (drive, 0.5f); // halves to even: 0
    // 80 px sideways with no vertical offset, which must not change the value.
    drag (drive, 0.0f, juce::ModifierKeys::leftButtonModifier, 80.0f);
    release (drive);
    EXPECT_EQ (log.changes, 0) << "under half a unit or sideways sets nothing";
    EXPECT_NEAR (value ("drive"), 0.3f, 1e-6f);
}

TEST_F (Panel, FrequencyAndGainKnobsSnapToTheirSteps)
{
    auto& freq = control ("b0_freq");
    // Row 0 of kFreqDetents, the allowed frequencies for step setting 0 on band b0.
    const auto& row = quarel::kFreqDetents[0];
    rig.set ("step", 0.0f);
    press (freq);
    // Drags further up in 7 px steps to 200 px. Every value seen on the way must be one of the
    // row's detents, within a relative 1e-4.
    for (float dy = -5.0f; dy >= -200.0f; dy -= 7.0f)
    {
        drag (freq, dy);
        const auto hz = plain ("a1Freq");
        EXPECT_TRUE (std::any_of (std::begin (row), std::end (row), [hz] (float d) { return std::abs (d - hz) < d * 1e-4f; }))
            << hz;
    }
    release (freq);

    rig.set ("step", 2.0f);
    setNormalised ("a1Freq", 0.25f);
    press (freq);
    drag (freq, -13.0f);
    // At step 2 the knob moves freely, with the same 200 px per range as drive: 13 px up adds
    // 13/200 = 0.065.
    EXPECT_NEAR (value ("a1Freq"), 0.25f + 13.0f / 200.0f, 1e-5f) << "Free moves continuously";
    release (freq);

    auto& gain = control ("b0_gain");
    auto& gainParameter = rig.parameter ("a1Gain");
    rig.set ("gainStep", 3.0f); // 2 dB
    // gainStep 3 snaps to 2 dB. Worked rows: 0.9 dB → 0, 1.0 → 2 and -1.0 → -2 (halves go away
    // from zero), 4.9 → 4, 7.0 → 8.
    const struct { float in, out; } steps[] = { { 0.9f, 0.0f }, { 1.0f, 2.0f }, { -1.0f, -2.0f }, { 4.9f, 4.0f }, { 7.0f, 8.0f } };
    for (const auto& s : steps)
    {
        // Calls setValueSnapped directly with a normalised value, bypassing the mouse.
        gain.setValueSnapped (gainParameter.convertTo0to1 (s.in));
        EXPECT_NEAR (plain ("a1Gain"), s.out, 1e-4f) << s.in;
    }
}

TEST_F (Panel, WheelNotches)
{
    auto& freq = control ("b1_freq");
    // Each wheel notch moves one detent of band 1's table: at step 0, 560 Hz goes up to 820, while
    // the finer step-1 table gives 680. Reversed or negative deltas go down, 560 → 390, even for
    // -0.5. The range ends 82 and 3900 hold.
    const struct { int step; float from; float delta; bool reversed; float to; } table[] = {
        { 0, 560.0f, 1.0f, false, 820.0f }, { 1, 560.0f, 1.0f, false, 680.0f }, { 0, 3900.0f, 1.0f, false, 3900.0f },
        { 0, 560.0f, 1.0f, true, 390.0f },  { 0, 560.0f, -0.5f, false, 390.0f }, { 1, 82.0f, -1.0f, false, 82.0f },
    };
    for (const auto& row : table)
    {
        rig.set ("step", (float) row.step);
        rig.set ("a2Freq", row.from);
        log.reset();
        wheel (freq, row.delta, false, row.reversed);
        EXPECT_NEAR (plain ("a2Freq"), row.to, row.to * 1e-4f) << row.from << " step " << row.step;
        // Even a notch that cannot move past 3900 or 82 still gives exactly one begin and one end.
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
    }

    auto& gain = control ("b0_gain");
    // Gain wheel: 0.5 dB per notch at gainStep 0, 0.1 dB with shift, and 1.0 dB at gainStep 2. The
    // horizontal delta is used because the vertical one is zero.
    const struct { float gainStep; bool shift; float delta; float to; } gains[] = {
        { 0.0f, false, 1.0f, 0.5f }, { 0.0f, true, 1.0f, 0.1f }, { 2.0f, false, 1.0f, 1.0f }, { 0.0f, false, -1.0f, -0.5f },
    };
    for (const auto& row : gains)
    {
        rig.set ("gainStep", row.gainStep);
        rig.set ("a1Gain", 0.0f);
        wheel (gain, 0.0f, row.shift, false, row.delta); // a horizontal wheel when there is no vertical one
        EXPECT_NEAR (plain ("a1Gain"), row.to, 1e-4f);
    }

    auto& hpf = control ("hpf");
    // hpfA is a stepped choice: a notch down from Off (0) stays there, and a notch up moves
    // exactly one choice.
    rig.set ("hpfA", 0.0f);
    wheel (hpf, -1.0f);
    EXPECT_EQ (plain ("hpfA"), 0.0f) << "stays at Off";
    wheel (hpf, 1.0f);
    EXPECT_EQ (plain ("hpfA"), 1.0f) << "one choice";

    log.reset();
    // A wheel event with both deltas zero must start no gesture.
    wheel (gain, 0.0f);
    EXPECT_EQ (log.begins, 0) << "no movement, no gesture";
}

TEST_F (Panel, KeysAndLamps)
{
    // A band's solo key sets solo to its band index plus one, so b2 gives 3 and a second click
    // clears it to 0. Another band's key replaces the current solo: 3 becomes 4.
    click (control ("b2_solo"));
    EXPECT_EQ (plain ("solo"), 3.0f);
    click (control ("b2_solo"));
    EXPECT_EQ (plain ("solo"), 0.0f);
    rig.set ("solo", 3.0f);
    click (control ("b3_solo"));
    EXPECT_EQ (plain ("solo"), 4.0f);

    auto& gainStep = control ("gainstep");
    // Each click of gainstep moves to the next of 1, 2, 3 and then wraps to 0.
    for (const float expected : { 1.0f, 2.0f, 3.0f, 0.0f })
    {
        click (gainStep);
        EXPECT_EQ (plain ("gainStep"), expected);
    }

    auto& in = control ("b0_in");
    rig.set ("a1On", 1.0f);
    ASSERT_TRUE (in.isLit());
    log.reset();
    // The key changes on press. Its gesture begins at the press and ends only at the release, and
    // unlike a knob no value box opens.
    press (in, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
    EXPECT_EQ (plain ("a1On"), 0.0f) << "Ctrl on a key is a plain click";
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 0) << "the gesture ends at the release";
    release (in);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (panel.getValueEditor(), nullptr);

    // iron keys behave as a radio group: only the pressed one is lit.
    click (control ("iron2"));
    EXPECT_EQ (plain ("iron"), 2.0f);
    EXPECT_TRUE (control ("iron2").isLit());
    EXPECT_FALSE (control ("iron0").isLit());

    auto& drive = control ("drive");
    setNormalised ("drive", 0.9f);
    log.reset();
    // Alt-press resets to the default as one complete gesture and does not start a drag.
    press (drive, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (value ("drive"), rig.parameter ("drive").getDefaultValue());
    EXPECT_FALSE (drive.dragging);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    setNormalised ("drive", 0.9f);
    // Double-click also resets. The log was not reset, so the second begin is this one.
    drive.mouseDoubleClick (event (drive, centre (drive), juce::ModifierKeys::leftButtonModifier, centre (drive), 2));
    EXPECT_EQ (value ("drive"), rig.parameter ("drive").getDefaultValue());
    EXPECT_EQ (log.begins, 2);

    juce::String menuFor;
    panel.onControlMenu = [&] (const juce::String& id) { menuFor = id; };
    // A right press only calls onControlMenu with the bound parameter's id and starts no drag.
    press (drive, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (menuFor, "drive");
    EXPECT_FALSE (drive.dragging);
}

TEST_F (Panel, ChannelViewRebindsBandAndFilterControls)
{
    // mode starts at 0, Link. chan4 sets mode 2 and puts channel B in view. Band and filter
    // controls then rebind to their B parameters, while drive, solo and listen stay bound to their
    // own parameterId.
    ASSERT_EQ (plain ("mode"), 0.0f);
    log.reset();
    click (control ("chan4"));
    EXPECT_EQ (plain ("mode"), 2.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_TRUE (control ("chan4").isLit());
    EXPECT_FALSE (control ("chan0").isLit());
    EXPECT_EQ (control ("b0_gain").parameter->getParameterID(), "b1Gain");
    EXPECT_EQ (control ("hpf").parameter->getParameterID(), "hpfB");
    for (const char* part : { "drive", "b0_solo", "listen0" })
        EXPECT_EQ (control (part).parameter->getParameterID(), control (part).parameterId) << part;

    const auto a1 = value ("a1Gain");
    auto& gain = control ("b0_gain");
    press (gain);
    // A drag while B is in view writes b1Gain only; a1Gain keeps its value.
    drag (gain, -20.0f);
    release (gain);
    EXPECT_NE (value ("b1Gain"), rig.parameter ("b1Gain").getDefaultValue());
    EXPECT_EQ (value ("a1Gain"), a1) << "channel B in view";

    log.reset();
    // chan3 with mode already 2 writes nothing, but switches the view back to channel A.
    click (control ("chan3"));
    EXPECT_EQ (log.changes, 0) << "M/S already";
    EXPECT_EQ (control ("b0_gain").parameter->getParameterID(), "a1Gain");
    EXPECT_TRUE (control ("chan3").isLit());

    click (control ("chan2"));
    EXPECT_EQ (plain ("mode"), 1.0f);
    EXPECT_EQ (control ("lpf").parameter->getParameterID(), "lpfB");
    // A host change of mode is picked up by the panel's timer, not at once. The loop pumps in 20
    // ms turns for at most 5 s.
    rig.set ("mode", 0.0f); // Link from the host
    // The panel's timer rebinds; a sanitizer build on a busy machine may take many ticks' time to get there.
    for (int waited = 0; waited < 5000 && panel.isChannelViewB(); waited += 20)
        GuiRig::pump (20);
    EXPECT_FALSE (panel.isChannelViewB());
    EXPECT_EQ (control ("b3_freq").parameter->getParameterID(), "a4Freq");
    EXPECT_TRUE (control ("chan0").isLit());
    // findControl looks up the parameter each control is bound to now: a4Freq finds b3_freq,
    // b4Freq finds nothing while A is in view, and matchRun maps to the match key.
    EXPECT_EQ (panel.findControl ("a4Freq"), &control ("b3_freq"));
    EXPECT_EQ (panel.findControl ("b4Freq"), nullptr);
    EXPECT_EQ (panel.findControl ("matchRun"), &control ("match"));
}

// Link set by the host, a program change or a mapped controller while a knob of channel B is held: the press
// keeps its parameter to the release, and the next press takes the channel in view.
TEST_F (Panel, APressKeepsItsParameterUntilReleaseWhenLinkComesMidDrag)
{
    // lamp picks the channel key, pressed is the B parameter the knob holds when pressed, and
    // other is the A parameter it rebinds to once Link returns.
    const struct { int lamp; const char* part; const char* pressed; const char* other; } table[] = {
        { 2, "b0_gain", "b1Gain", "a1Gain" }, // L/R, right channel in view
        { 4, "hpf", "hpfB", "hpfA" },          // M/S, side channel in view
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.part);
        click (control ("chan" + juce::String (row.lamp)));
        ASSERT_TRUE (panel.isChannelViewB());
        auto& knob = control (row.part);
        const auto pressed = rig.parameter (row.pressed).getParameterIndex();
        const auto other = rig.parameter (row.other).getParameterIndex();
        const auto otherBefore = value (row.other);
        // GestureLog is indexed by parameter index, so the gestures of each channel's parameter
        // are checked apart.
        GestureLog gestures (rig.processor);

        press (knob);
        drag (knob, -20.0f);
        const auto firstDrag = value (row.pressed);
        rig.set ("mode", 0.0f);
        // Calls tick directly so the rebind happens in the middle of the drag without waiting for
        // the timer.
        panel.tick (1.0 / 30.0);
        EXPECT_FALSE (panel.isChannelViewB()) << "Link shows channel A";
        EXPECT_EQ (knob.parameter->getParameterID(), row.pressed) << "held";
        // Further drag after Link came in must still write the held B parameter.
        drag (knob, -60.0f);
        release (knob);

        EXPECT_GT (value (row.pressed), firstDrag) << "the later drag reached the pressed parameter";
        EXPECT_EQ (value (row.other), otherBefore) << "nothing written to the other channel";
        EXPECT_EQ (gestures.begins[pressed], 1);
        EXPECT_EQ (gestures.ends[pressed], 1);
        EXPECT_EQ (gestures.begins[other], 0);
        EXPECT_EQ (gestures.ends[other], 0);

        // Only after the release does the knob take channel A's parameter, so this press opens a
        // new gesture on other.
        EXPECT_EQ (knob.parameter->getParameterID(), row.other) << "released: the control follows the view";
        press (knob);
        drag (knob, -20.0f);
        release (knob);
        EXPECT_NE (value (row.other), otherBefore);
        EXPECT_EQ (gestures.begins[other], 1);
        EXPECT_EQ (gestures.ends[other], 1);
        EXPECT_EQ (gestures.begins[pressed], 1);
    }
}

// The user's own switch out of Link copies all of channel A to B, even over values the host set for B just before
// the click; what the host sends for B after the click stays.
TEST_F (Panel, TheChannelKeysLeaveLinkWithAFullCopyOfChannelA)
{
    rig.set ("a1Gain", 5.0f);
    rig.set ("a3Gain", -4.0f);
    // b1Gain is set by the host before the click; the click to leave Link must overwrite it with
    // a1Gain's 5 dB.
    rig.set ("b1Gain", -7.0f); // the host, while the transport stands: nothing plays between these and the click
    click (control ("chan2"));
    ASSERT_EQ (plain ("mode"), 1.0f);
    EXPECT_EQ (plain ("b1Gain"), 5.0f) << "at once: the host's value from before the click is replaced by channel A's";
    EXPECT_EQ (plain ("b3Gain"), -4.0f);
    // A host write after the click must survive the pump, so the copy happens once, at the click.
    rig.set ("b3Gain", 9.0f); // the host, after the click
    GuiRig::pump();
    EXPECT_EQ (plain ("b3Gain"), 9.0f) << "the host's value after the click stays";
}

TEST_F (Panel, GeometryAndLogo)
{
    // Panel-local bounds of a knob and a key. The panel itself sits 40 px down in the editor, 1100
    // by 630, with 58 controls.
    EXPECT_EQ (control ("b0_gain").getBounds(), juce::Rectangle<int> (284, 345, 69, 69));
    EXPECT_EQ (control ("b0_in").getBounds(), juce::Rectangle<int> (258, 307, 30, 24));
    EXPECT_EQ (panel.getControls().size(), 58u);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 40, 1100, 630));

    const auto& knob = control ("b0_gain");
    // Hit testing follows the knob's round face: a point just inside its square corner goes to the
    // panel.
    EXPECT_EQ (panel.getComponentAt (knob.getPosition() + juce::Point<int> (1, 1)), &panel) << "a knob is round";
    EXPECT_EQ (panel.getComponentAt (knob.getBounds().getCentre()), &knob);
    EXPECT_EQ (panel.getComponentAt (control ("b0_in").getPosition()), &control ("b0_in"));

    int clicks = 0;
    panel.onLogoClick = [&] { ++clicks; };
    const auto at = [&] (float x, float y, juce::ModifierKeys mods)
    { panel.mouseDown (event (panel, { x, y }, mods, { x, y })); };
    // Only a left press at (100, 300) counts as a logo click; a right press there and a left press
    // at (206, 300) do not.
    at (100, 300, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);
    at (100, 300, juce::ModifierKeys::rightButtonModifier);
    at (206, 300, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (panel.getComponentAt (100, 300), &panel);

    // band holds the band index, or -1 for filters that belong to no band.
    EXPECT_EQ (control ("b2_bw").band, 2);
    EXPECT_EQ (control ("hpf").band, -1);
    EXPECT_FALSE (control ("b0_in").getTooltip().isEmpty());
    EXPECT_TRUE (control ("chan1").getTooltip().startsWith ("CHANNEL"));
    EXPECT_TRUE (control ("learn1").getTooltip().startsWith ("LEARN SRC"));
}

TEST_F (Panel, LearningAndMatch)
{
    auto& analyser = rig.processor.getMatchAnalyser();
    // learn0 sets analyser mode 1 and a second click stops it; learn1 gives mode 2. MATCH returns
    // the analyser to mode 0 and turns off the learn lamps.
    click (control ("learn0"));
    EXPECT_EQ (analyser.getMode(), 1);
    EXPECT_TRUE (control ("learn0").isLit());
    click (control ("learn0"));
    EXPECT_EQ (analyser.getMode(), 0);

    click (control ("learn1"));
    EXPECT_EQ (analyser.getMode(), 2);
    click (control ("match"));
    EXPECT_EQ (analyser.getMode(), 0) << "MATCH stops learning first";
    EXPECT_FALSE (control ("learn2").isLit());
}

TEST_F (Panel, TypedValues)
{
    // Empty, blank, nan and inf text is refused with no change. Values outside the 82 to 3900 Hz
    // range clamp: -5k → 82, 1e9 → 3900. A k suffix multiplies by 1000 and surrounding spaces are
    // ignored.
    const struct { const char* text; bool applied; float hz; } table[] = {
        { "", false, 0 }, { "   ", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 }, { " -nan", false, 0 },
        { "2k", true, 2000.0f }, { "-5k", true, 82.0f }, { "1e9", true, 3900.0f }, { " 1200 ", true, 1200.0f },
    };
    for (const auto& row : table)
    {
        rig.set ("a2Freq", 560.0f);
        log.reset();
        // applyValueText returns whether it set anything; when it does, it is one begin and one
        // end.
        EXPECT_EQ (panel.applyValueText ("a2Freq", row.text), row.applied) << row.text;
        if (row.applied)
        {
            EXPECT_NEAR (plain ("a2Freq"), row.hz, row.hz * 1e-4f) << row.text;
            EXPECT_EQ (log.begins, 1);
            EXPECT_EQ (log.ends, 1);
        }
        else
        {
            EXPECT_EQ (log.changes, 0) << row.text;
            EXPECT_NEAR (plain ("a2Freq"), 560.0f, 0.1f);
        }
    }

    // Text the parameter cannot read well: nothing, or one value within the range in one gesture.
    for (const char* text : { "inf", "-inf", "abc", "NaN", "-nan" })
    {
        rig.set ("a2Freq", 560.0f);
        log.reset();
        // Text here may be refused or applied; either way the value stays finite and in range, and
        // begins and ends pair up.
        const auto applied = panel.applyValueText ("a2Freq", text);
        EXPECT_TRUE (std::isfinite (value ("a2Freq"))) << text;
        EXPECT_GE (plain ("a2Freq"), 82.0f);
        EXPECT_LE (plain ("a2Freq"), 3900.0f);
        EXPECT_EQ (log.begins, applied ? 1 : 0) << text;
        EXPECT_EQ (log.ends, log.begins);
    }
    // An unknown parameter id is refused.
    EXPECT_FALSE (panel.applyValueText ("nope", "3"));
}

TEST_F (Panel, ValueEditorInTheWindow)
{
    // The window must have the focus, because the box closes as soon as the window loses it.
    ASSERT_TRUE (GuiRig::bringToFront (rig.window())); // the box closes when the window loses the focus
    auto& freq = control ("b1_freq");
    rig.set ("a2Freq", 560.0f);
    // Ctrl or Cmd on a knob opens an 80 by 22 text box centred on it, holding the current value
    // text fully selected, and starts no drag.
    press (freq, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
    auto* box = panel.getValueEditor();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getWidth(), 80);
    EXPECT_EQ (box->getHeight(), 22);
    EXPECT_EQ (box->getBounds().getCentre().x, freq.getBounds().getCentre().x);
    EXPECT_EQ (box->getHighlightedRegion().getLength(), box->getText().length()) << "all text selected";
    EXPECT_EQ (box->getText(), rig.parameter ("a2Freq").getCurrentValueAsText());
    EXPECT_FALSE (freq.dragging);
    rig.snapshot ("panel-value-editor");

    box->setText ("2k");
    box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Return applies the text, but the box closes a loop turn later, so the test pumps until it is
    // gone.
    GuiRig::pumpUntil ([this] { return panel.getValueEditor() == nullptr; });
    EXPECT_NEAR (plain ("a2Freq"), 2000.0f, 0.5f);
    EXPECT_EQ (panel.getValueEditor(), nullptr) << "closed a loop turn later";

    for (const int key : { juce::KeyPress::escapeKey, 0 })
    {
        press (freq, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
        box = panel.getValueEditor();
        ASSERT_NE (box, nullptr);
        box->setText ("100");
        // Escape or a focus loss closes the box without applying its 100.
        if (key != 0)
            box->keyPressed (juce::KeyPress (key));
        else
            box->focusLost (juce::Component::focusChangedByMouseClick);
        GuiRig::pumpUntil ([this] { return panel.getValueEditor() == nullptr; });
        EXPECT_EQ (panel.getValueEditor(), nullptr);
        EXPECT_NEAR (plain ("a2Freq"), 2000.0f, 0.5f) << "closed without a change";
    }

    press (freq, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier));
    // Return with text that reads as nan closes the box and keeps 2000 Hz.
    panel.getValueEditor()->setText ("nan");
    panel.getValueEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    GuiRig::pumpUntil ([this] { return panel.getValueEditor() == nullptr; });
    EXPECT_NEAR (plain ("a2Freq"), 2000.0f, 0.5f);
}

TEST (PanelLifetime, ClosingMidDragEndsTheGestureAndTheFeed)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    EXPECT_TRUE (rig.processor.displayEnabled.load());
    ParameterLog log (rig.processor);

    Control* drive = nullptr;
    for (const auto& c : editor.getPanel().getControls())
        if (c->partName == "drive")
            drive = c.get();
    ASSERT_NE (drive, nullptr);
    const auto at = drive->getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Mouse-down on drive with a pressure of 1.0. Closing the editor while the drag is held must
    // end the gesture and clear displayEnabled.
    drive->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 1.0f,
                        0, 0, 0, 0, drive, drive, now, at, now, 1, false });
    EXPECT_EQ (log.begins, 1);
    rig.closeEditor();
    EXPECT_EQ (log.ends, 1);
    EXPECT_FALSE (rig.processor.displayEnabled.load());
}

TEST (PanelLook, FaceplateScreenshots)
{
    for (const float stored : { 1.0f, 2.0f })
    {
        GuiRig rig (stored);
        rig.set ("a1On", 1.0f);
        rig.set ("iron", 1.0f);
        rig.set ("a2Gain", 6.0f);
        rig.set ("mode", 2.0f);
        rig.openEditor();
        GuiRig::pump (100);
        // The window snapshot at the stored scale must be 1100 × scale pixels wide.
        const auto image = juce::ImageFileFormat::loadFrom (rig.snapshot ("panel-" + juce::String (juce::roundToInt (stored * 100))));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1100 * stored));
        // (10, 300) in the panel is its bare left cheek: the drawn faceplate at the window's resolution,
        // pixel for pixel; the editor's top bar strip lies above.
        const auto& faceplate = rig.editor()->getPanel().faceplateImage (stored);
        const auto x = juce::roundToInt (10 * stored), y = juce::roundToInt (300 * stored);
        // The panel's point (10, 300) lies 40 px lower in the window, both scaled; at 200 % that
        // is window (20, 680) against faceplate (20, 600).
        EXPECT_EQ (image.getPixelAt (x, y + juce::roundToInt (40 * stored)).getARGB(), faceplate.getPixelAt (x, y).getARGB());
    }
}

TEST (PanelDetents, WheelStepsOfEachBand)
{
    // detentsFor(band, step): band 0 at step 0 has 11 detents. Band 1 at step 1 is sorted and
    // unique, runs 82 to 3900 Hz, contains 680 and is denser than 11. Band 4 has none.
    EXPECT_EQ (ostival::ui::detentsFor (0, 0).size(), 11u);
    EXPECT_EQ (ostival::ui::detentsFor (1, 0).front(), 82.0f);
    const auto half = ostival::ui::detentsFor (1, 1);
    EXPECT_TRUE (std::is_sorted (half.begin(), half.end()));
    EXPECT_EQ (half.front(), 82.0f);
    EXPECT_EQ (half.back(), 3900.0f);
    EXPECT_TRUE (std::adjacent_find (half.begin(), half.end()) == half.end());
    EXPECT_NE (std::find (half.begin(), half.end(), 680.0f), half.end());
    EXPECT_GT (half.size(), 11u);
    EXPECT_TRUE (ostival::ui::detentsFor (4, 0).empty());
}
