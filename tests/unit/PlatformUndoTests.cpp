/*
 * Exercises the undo history, preset loads, A/B slots and preset identity of the Platform owned by
 * a QuarelProcessor, driving parameters as a panel, a host's automation or a mapped MIDI
 * controller would. Several tests keep PacedAudio running so that big steps (those isBigUndoStep
 * accepts by their undo description) wait behind a fade, and dispatchUntil pumps the message loop
 * until isFadePending turns false. Other tests call copyState and pump the message loop so the
 * parameter tree records changes and the platform's timer can close the open undo transaction once
 * it reaches 256 actions. The helpers build user preset targets and one-gesture knob turns.
 */
#include <gtest/gtest.h>

#include "PlatformTestSupport.h"
#include "ostival/platform/Platform.h"
#include "presets/FactoryPresets.h"
#include "presets/ValueRule.h"

#include <cmath>
#include <limits>

using ostival::Platform;
using ostival::PresetSource;

namespace
{
// Builds a user-sourced target with a1Gain and drive plus os and matchAmt; the test that loads it
// expects os to keep its prior value and matchAmt to end at its default rather than 10.
Platform::Target presetTarget (const juce::String& name, float a1Gain, float drive)
{
    Platform::Target t;
    t.name = name;
    t.source = PresetSource::user;
    t.values.set ("a1Gain", a1Gain);
    t.values.set ("drive", drive);
    t.values.set ("os", 2.0);        // excluded: never set by a load
    t.values.set ("matchAmt", 10.0);
    return t;
}

// A knob turn as the panel does it: one gesture with several values.
void turnKnob (QuarelProcessor& p, const char* id, std::initializer_list<float> plainValues)
{
    // Brackets every value in a single begin/end pair, so the platform records all of them as one
    // undo step.
    auto* parameter = p.parameters.getParameter (id);
    parameter->beginChangeGesture();
    for (float v : plainValues)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    parameter->endChangeGesture();
}
}

// With audio running, undoing plain parameter changes applies at once, with no fade.
TEST (PlatformUndo, AKnobTurnIsOneStepThatUndoesAtOnceWhileAudioRuns)
{
    QuarelProcessor processor;
    PacedAudio audio (processor);
    audio.start();
    auto& platform = processor.getPlatform();

    // Three values in one gesture, then a separate gesture on another parameter: two undo steps.
    turnKnob (processor, "a2Gain", { 1.0f, 2.0f, 3.5f });
    turnKnob (processor, "a3Gain", { -4.0f });
    EXPECT_TRUE (platform.canUndo());

    platform.undo();
    EXPECT_FLOAT_EQ (plainOf (processor, "a3Gain"), 0.0f) << "not big: ran at once";
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 3.5f);
    platform.undo();
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 0.0f) << "the whole gesture was one step";
    // A request still at 0 shows that neither undo asked the fade gate for anything.
    EXPECT_EQ (platform.getFadeGate().request.load(), 0);

    platform.redo();
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 3.5f);
    // Reads the a2Gain child of the parameter tree to check that redo updated the stored state as
    // well as the parameter.
    EXPECT_FLOAT_EQ ((float) (double) processor.parameters.state.getChildWithProperty ("id", "a2Gain").getProperty ("value"), 3.5f)
        << "the tree follows the parameters";
}

TEST (PlatformUndo, APresetLoadIsOneNamedStepAndItsUndoFadesAndRestoresTheIdentity)
{
    QuarelProcessor processor;
    PacedAudio audio (processor);
    audio.start();
    auto& platform = processor.getPlatform();
    // os and delta are set before the load so the test can see that excluded parameters keep their
    // values through it.
    setPlain (processor, "os", 1.0f);
    setPlain (processor, "delta", 1.0f);
    setPlain (processor, "a1Gain", -2.0f);
    setPlain (processor, "drive", 1.0f);

    // The description "Preset: Bright" makes this a big step, so the values change only once the
    // fade has run.
    platform.load (presetTarget ("Bright", 6.0f, 3.0f));
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), -2.0f) << "waits behind the fade";
    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isFadePending(); }));
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 6.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 3.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "os"), 1.0f) << "excluded parameters stay";
    EXPECT_FLOAT_EQ (plainOf (processor, "delta"), 1.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "matchAmt"), processor.parameters.getParameter ("matchAmt")->convertFrom0to1 (
                                                           processor.parameters.getParameter ("matchAmt")->getDefaultValue()));
    EXPECT_EQ (platform.presetName(), "Bright");
    EXPECT_EQ (platform.presetSource(), PresetSource::user);
    // The undo description carries the preset's name after the "Preset: " prefix.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Preset: Bright");

    // A parameter the load did not list takes its default.
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 0.0f);

    platform.undo();
    EXPECT_EQ (platform.presetName(), "Bright") << "a preset step is big: it waits for the fade";
    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isFadePending(); }));
    // The gate's request reads 2 here, after the load's fade and the undo's fade.
    EXPECT_EQ (platform.getFadeGate().request.load(), 2);
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), -2.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 1.0f);
    // Undo also restores the starting identity, Init from the factory source, as SmallRules
    // expects by default.
    EXPECT_EQ (platform.presetName(), "Init");
    EXPECT_EQ (platform.presetSource(), PresetSource::factory);
    EXPECT_FLOAT_EQ (plainOf (processor, "os"), 1.0f);

    platform.redo();
    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isFadePending(); }));
    EXPECT_EQ (platform.presetName(), "Bright");
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 6.0f);
}

// A load whose values match the current state and whose name matches the current identity records
// no step and needs no fade.
TEST (PlatformUndo, ALoadThatChangesNothingRunsAtOnce)
{
    QuarelProcessor processor;
    PacedAudio audio (processor);
    audio.start();
    auto& platform = processor.getPlatform();

    Platform::Target same;
    same.name = "Init";
    // Captures the live parameter values, so the target differs from the current state only in the
    // fields set by hand.
    same.values = ostival::presets::captureValues (processor.parameters);
    platform.load (same);
    EXPECT_FALSE (platform.isFadePending());
    EXPECT_FALSE (platform.canUndo()) << "same values, same identity: no step";

    same.name = "Renamed";
    // Only the name differs: no values change, so no fade, yet the identity change is still
    // recorded as a "Preset: Renamed" step.
    platform.load (same);
    EXPECT_FALSE (platform.isFadePending());
    EXPECT_EQ (platform.presetName(), "Renamed");
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Preset: Renamed") << "only the identity changed";
    // Undoing that step fades, because the "Preset:" description alone makes it big.
    platform.undo();
    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isFadePending(); })) << "a preset step fades by its name";
    EXPECT_EQ (platform.presetName(), "Init");
}

// No audio runs here, and the test expects each slot switch, including one to a filled slot, to
// take effect straight away.
TEST (PlatformUndo, SlotsSwitchAndCopy)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    setPlain (processor, "a1Gain", 4.0f);
    setPlain (processor, "solo", 2.0f);

    EXPECT_EQ (platform.copyDirectionText(), juce::String::fromUTF8 ("A \xe2\x86\x92 B"));
    // Clears the two setPlain steps, so canUndo afterwards reflects only the selectSlot call.
    processor.undoManager.clearUndoHistory();
    // An index below range resolves to slot 0, which is already current, so nothing is recorded.
    platform.selectSlot (-5);
    EXPECT_EQ (platform.currentSlot(), 0);
    EXPECT_FALSE (platform.canUndo()) << "the current slot: nothing happens";

    // An index above range resolves to slot 1; B is empty, so it is filled with a copy of A's
    // stored values.
    platform.selectSlot (7);
    EXPECT_EQ (platform.currentSlot(), 1);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "A/B: B");
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.0f) << "an empty slot starts as a copy";
    EXPECT_TRUE (platform.slot (0).filled && platform.slot (1).filled);
    // solo was set to 2, but slot storage leaves it out, and switching back to A still shows 2
    // because switches never touch it.
    EXPECT_FALSE (platform.slot (0).values.contains ("solo")) << "excluded parameters are not stored";
    EXPECT_EQ (platform.copyDirectionText(), juce::String::fromUTF8 ("B \xe2\x86\x92 A"));

    // This change is made while B is current, so leaving B must store -6 into slot 1.
    setPlain (processor, "a1Gain", -6.0f);
    platform.selectSlot (0);
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "solo"), 2.0f);
    platform.selectSlot (1);
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), -6.0f) << "leaving B stored its state";

    // Undoing the last switch returns to A together with A's values.
    platform.undo();
    EXPECT_EQ (platform.currentSlot(), 0);
    EXPECT_FLOAT_EQ (plainOf (processor, "a1Gain"), 4.0f);

    setPlain (processor, "a1Gain", 1.0f);
    // Copies the live values of the current slot A into B without switching: B's a1Gain becomes 1.
    platform.copySlotToOther();
    EXPECT_FLOAT_EQ ((float) (double) platform.slot (1).values["a1Gain"], 1.0f);
    EXPECT_EQ (platform.currentSlot(), 0) << "a copy switches nothing";
}

// With audio running, switching to an empty slot takes effect at once, while switching to a filled
// slot waits for the fade.
TEST (PlatformUndo, ASwitchToAFilledSlotWaitsForTheFade)
{
    QuarelProcessor processor;
    PacedAudio audio (processor);
    audio.start();
    auto& platform = processor.getPlatform();

    platform.selectSlot (1);
    EXPECT_EQ (platform.currentSlot(), 1) << "to an empty slot: not big";
    // Changed in B only, so returning to A brings back A's stored a4Gain of 0.
    setPlain (processor, "a4Gain", 5.0f);
    platform.selectSlot (0);
    EXPECT_EQ (platform.currentSlot(), 1);
    ASSERT_TRUE (dispatchUntil ([&] { return ! platform.isFadePending(); }));
    EXPECT_EQ (platform.currentSlot(), 0);
    EXPECT_FLOAT_EQ (plainOf (processor, "a4Gain"), 0.0f);
}

TEST (PlatformUndo, ChangesOutsideGesturesSplitAfter256Actions)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    auto& undo = processor.undoManager;
    // storedParameters lists the parameters that slots and presets keep; mode is left out of the
    // random changes.
    const auto ids = ostival::presets::storedParameters (processor.parameters);
    juce::Random random (5);

    const auto changeEverything = [&] {
        for (auto* p : ids)
            if (p->getParameterID() != "mode")
                p->setValueNotifyingHost (random.nextFloat());
        // copyState writes the values into the parameter tree now, which adds them to the open
        // undo transaction as actions.
        processor.parameters.copyState();
    };

    platform.beginNewUndoStep();
    auto* held = processor.parameters.getParameter ("level");
    held->beginChangeGesture();
    // Caps the rounds at 50 so the loop ends even if the count never reaches 256.
    for (int round = 0; round < 50 && undo.getNumActionsInCurrentTransaction() < 256; ++round)
        changeEverything();
    ASSERT_GE (undo.getNumActionsInCurrentTransaction(), 256);
    const int inGesture = undo.getNumActionsInCurrentTransaction();
    // 80 ms of dispatch lets the timer run; because level's gesture is still open, it must leave
    // the transaction whole.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), inGesture) << "no split inside a gesture";

    // The gesture's end begins a new step of its own; outside gestures the timer splits at 256.
    held->endChangeGesture();
    // One round after the gesture ends stays below 256 actions, so the timer's check leaves this
    // step open.
    changeEverything();
    ASSERT_LT (undo.getNumActionsInCurrentTransaction(), 256);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
    EXPECT_GT (undo.getNumActionsInCurrentTransaction(), 0) << "below 256: kept open";
    for (int round = 0; round < 50 && undo.getNumActionsInCurrentTransaction() < 256; ++round)
        changeEverything();
    // Once the count reaches 256 or more, the next timer tick starts a new step, which empties the
    // current transaction.
    dispatchUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 0; }); // the timer's next turn
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0) << "256 or more: a new step begins";
}

// A mapped controller swept over many timer ticks after a knob turn: the sweep is one step of its own,
// never one per tick, so the knob turn stays in the 100-step history and still undoes.
TEST (PlatformUndo, AControllerSweepIsOneStepAndTheKnobTurnBeforeItStillUndoes)
{
    QuarelProcessor processor;
    // Small 64-sample blocks, with processBlock called directly so each MIDI message is handled
    // synchronously.
    processor.prepareToPlay (48000.0, 64);
    auto& platform = processor.getPlatform();
    auto* level = processor.parameters.getParameter ("level");
    const float levelBefore = level->getValue();

    juce::AudioBuffer<float> audio (2, 64);
    const auto sendController = [&] (int value) {
        audio.clear();
        juce::MidiBuffer midi;
        // Controller number 21 on MIDI channel 1, placed at sample 0 of the block.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, value), 0);
        processor.processBlock (audio, midi);
    };

    turnKnob (processor, "a2Gain", { 2.0f, 4.5f });
    // Learning mode maps the next controller that arrives to level, which the check after the loop
    // confirms is 21.
    platform.midiLearn.startLearn ("level");

    // 150 ticks is more than the 100-step history, so one step per tick would push the knob turn
    // out.
    constexpr int ticks = 150;
    for (int tick = 0; tick < ticks; ++tick)
    {
        // Cycles through 1..126, so two ticks in a row never send the same value: tick 125 sends
        // 126 and tick 126 sends 1.
        const int value = 1 + tick % 126;
        sendController (value);
        // A round trip through the plain value snaps the normalized value the same way the
        // parameter does, so the exact comparison below can match.
        const float expected = level->convertTo0to1 (level->convertFrom0to1 ((float) value / 127.0f));
        // The controller's value reaches the parameter only through the message loop, so each tick
        // waits for it before sending the next.
        ASSERT_TRUE (dispatchUntil ([&] { return level->getValue() == expected; })) << "tick " << tick;
    }
    EXPECT_EQ (platform.midiLearn.ccFor ("level"), 21);

    platform.undo();
    EXPECT_EQ (level->getValue(), levelBefore) << "the whole sweep undoes in one step";
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 4.5f);
    platform.undo();
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 0.0f) << "the knob turn before the sweep";
    // The sweep and the knob turn were the only steps recorded.
    EXPECT_FALSE (platform.canUndo());
}

// Automation the host plays comes without gestures, as the wrappers pass it on: it joins the step in progress, so
// the undo after it takes the automation's moves back before the knob turn made ahead of them.
TEST (PlatformUndo, AutomationTheHostPlayedIsTakenBackByTheNextUndo)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    auto* level = processor.parameters.getParameter ("level");
    const float levelBefore = level->getValue();

    turnKnob (processor, "a2Gain", { 3.0f });
    for (const float value : { 0.6f, 0.7f, 0.8f })
    {
        // setValue followed by the listener message, with no gesture, delivers the move the way a
        // host's automation arrives.
        level->setValue (value);
        level->sendValueChangedMessageToListeners (value);
        // 120 ms lets the platform's timers run between the moves, as real playback would.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    }

    platform.undo();
    EXPECT_EQ (level->getValue(), levelBefore);
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 3.0f);
    platform.undo();
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 0.0f);
}

// Automation as a host plays it, every move recorded (the parameter state records each control's value up to 50
// times a second): moves of one control merge into one change however many there are, so one undo takes the
// whole run back; moves of several controls in turn are split into steps of 256 changes.
TEST (PlatformUndo, AutomationOfOneControlIsOneChangeAndOfSeveralInTurnIsSplitIntoSteps)
{
    // Each row gives the controls moved in turn, the number of moves, and the undo steps expected;
    // the second row's 1200 moves land in 4 steps of 256 plus one of 176.
    const struct { std::vector<const char*> ids; int moves; int steps; } table[] = {
        { { "level" }, 600, 1 },
        { { "level", "drive" }, 1200, 5 },   // 4 × 256 + 176
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.ids.size());
        QuarelProcessor processor;
        auto& platform = processor.getPlatform();
        auto& undo = processor.undoManager;
        std::vector<float> before;
        for (const auto* id : row.ids)
            before.push_back (processor.parameters.getParameter (id)->getValue());

        for (int i = 0; i < row.moves; ++i)
        {
            // With two ids, even moves go to level and odd moves to drive.
            auto* p = processor.parameters.getParameter (row.ids[(size_t) i % row.ids.size()]);
            // Successive moves always differ: move 0 gives 1/101, move 1 gives 38/101, move 2
            // gives 75/101.
            const float value = (float) ((i * 37) % 100 + 1) / 101.0f;   // a new value at every move
            p->setValue (value);
            p->sendValueChangedMessageToListeners (value);
            processor.parameters.copyState();   // recorded now, as the state's timer would
            // At 256 actions the test waits for the timer to start a new step before making the
            // next move, so each step holds exactly 256 changes.
            if (undo.getNumActionsInCurrentTransaction() >= 256)
            {
                ASSERT_TRUE (dispatchUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 0; })) << "split at move " << i;
            }
        }

        int steps = 0;
        // Stops at 100 undos so the loop ends even if canUndo never turns false.
        for (; platform.canUndo() && steps < 100; ++steps)
            platform.undo();
        EXPECT_EQ (steps, row.steps);
        // Undoing every step must bring each control back to its starting value.
        for (size_t k = 0; k < row.ids.size(); ++k)
            EXPECT_EQ (processor.parameters.getParameter (row.ids[k])->getValue(), before[k]) << row.ids[k];
    }
}

TEST (PlatformUndo, GesturesFromAnyThreadNeverGoBelowZero)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    auto* p = processor.parameters.getParameter ("a1Gain");

    // Ends with no matching begin must leave the open-gesture count at 0, not negative.
    p->endChangeGesture();
    p->endChangeGesture();
    EXPECT_EQ (platform.openGestureCount(), 0);

    // A gesture begun on another thread still counts, and stays open after that thread has ended.
    std::thread host ([p] {
        p->beginChangeGesture();
        p->setValueNotifyingHost (0.9f);
    });
    host.join();
    EXPECT_EQ (platform.openGestureCount(), 1);
    // One end closes it; the extra end is again held at zero.
    p->endChangeGesture();
    p->endChangeGesture();
    EXPECT_EQ (platform.openGestureCount(), 0);
}

TEST (PlatformUndo, DestroyedWithIdentityActionsInTheHistory)
{
    // Under AddressSanitizer this shows that no undo action outlives the Platform it points to.
    for (int order = 0; order < 2; ++order)
    {
        QuarelProcessor processor;
        auto& platform = processor.getPlatform();
        // Preset loads and a slot switch leave identity steps in the history, and the processor is
        // destroyed at the end of each pass while those steps remain.
        platform.load (presetTarget ("One", 3.0f, 1.0f));
        platform.selectSlot (1);
        platform.load (presetTarget ("Two", -3.0f, 2.0f));
        // The second pass undoes one step first, so a redo step remains when the processor is
        // destroyed.
        if (order == 1)
            platform.undo();
        EXPECT_TRUE (platform.canUndo());
    }
}

TEST (PlatformUndo, SmallRules)
{
    // Only the exact case-sensitive prefixes count, with text following them: "preset: Warm" and a
    // bare "Preset:" do not.
    EXPECT_TRUE (Platform::isBigUndoStep ("Preset: Warm"));
    EXPECT_TRUE (Platform::isBigUndoStep ("A/B: A"));
    EXPECT_FALSE (Platform::isBigUndoStep ("preset: Warm"));
    EXPECT_FALSE (Platform::isBigUndoStep ("Preset:"));
    EXPECT_FALSE (Platform::isBigUndoStep (""));

    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    EXPECT_EQ (platform.uiSize(), 0.0f);
    // Each pair is a given size and the size expected back: values outside 0.75..2.0 are clamped
    // into it, while zero, negatives and NaN are stored as 0.
    const std::pair<float, float> sizes[] = { { 0.5f, 0.75f }, { 2.5f, 2.0f }, { 1.25f, 1.25f }, { 0.0f, 0.0f },
                                              { -1.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& [given, stored] : sizes)
    {
        platform.setUiSize (given);
        EXPECT_EQ (platform.uiSize(), stored) << given;
    }

    EXPECT_EQ (ostival::presetSourceText (PresetSource::user), "user");
    EXPECT_EQ (ostival::presetSourceText (PresetSource::file), "file");
    // An out-of-range source reads as factory, and parsing is case-sensitive, so "User" also falls
    // back to factory.
    EXPECT_EQ (ostival::presetSourceText ((PresetSource) 9), "factory");
    EXPECT_EQ (ostival::presetSourceFromText ("file"), PresetSource::file);
    EXPECT_EQ (ostival::presetSourceFromText ("User"), PresetSource::factory);

    // A fresh processor starts as Init from the factory source, with 0 as the third field.
    EXPECT_EQ (platform.presetIdentity(), (Platform::PresetIdentity { "Init", PresetSource::factory, 0 }));
}

TEST (PlatformUndo, AStateSwitchRightAfterLeavingLinkIsNotOverwrittenByTheCopy)
{
    // The user's switch away from Link copies channel A into channel B; a switch of the whole state that
    // follows at once must stay as it was applied.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); };
    // Three whole-state switches, each applied straight after the mode change; the third loads the
    // current values with b1Gain set to -7.
    const std::function<void (QuarelProcessor&)> switches[] = {
        [] (QuarelProcessor& p) { p.getPlatform().selectSlot (1); },
        [] (QuarelProcessor& p) { p.getPlatform().undo(); },
        [] (QuarelProcessor& p) {
            Platform::Target t;
            t.name = "Pair";
            t.values = ostival::presets::captureValues (p.parameters);
            t.values.set ("b1Gain", -7.0);
            p.getPlatform().load (t);
        },
    };
    const char* names[] = { "A/B switch", "undo", "preset load" };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (names[i]);
        QuarelProcessor processor;
        auto& platform = processor.getPlatform();
        // Slot A has a1Gain 5, and b1Gain is -7 in both slots, so any copy of channel A into
        // channel B would show up as 5.
        setPlain (processor, "a1Gain", 5.0f);
        platform.selectSlot (1);
        setPlain (processor, "b1Gain", -7.0f);
        platform.selectSlot (0);
        setPlain (processor, "b1Gain", -7.0f);
        settle();
        ASSERT_FLOAT_EQ (plainOf (processor, "b1Gain"), -7.0f);

        // Leaving Link copies channel A into channel B; the switch that follows at once must not
        // be overwritten by that copy.
        setPlain (processor, "mode", 1.0f);   // Link to L/R in a gesture: the user's switch
        switches[i] (processor);
        settle();
        EXPECT_FLOAT_EQ (plainOf (processor, "b1Gain"), -7.0f) << "channel B as applied, not channel A";
    }
}

TEST (PlatformUndo, AFactoryIdentityIsTheHostsCurrentProgram)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    const auto& factory = ostival::presets::factoryPresets();
    ASSERT_GT (factory.size(), 3u);

    // A factory identity whose name matches a factory preset reports that preset's index as the
    // current program, here 3.
    platform.setPresetIdentity ({ factory[3].name, PresetSource::factory, 0 }, true);
    EXPECT_EQ (platform.getCurrentProgram(), 3);
    platform.setPresetIdentity ({ factory[3].name, PresetSource::user, 0 }, true);
    EXPECT_EQ (platform.getCurrentProgram(), 0) << "a user preset of the same name is no program";
    // A name missing from the factory table reports program 0.
    platform.setPresetIdentity ({ "Not in the table", PresetSource::factory, 1 }, false);
    EXPECT_EQ (platform.getCurrentProgram(), 0);
}
