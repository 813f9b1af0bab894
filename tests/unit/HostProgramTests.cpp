/*
 * Checks how the factory presets appear to a host as programs: names and index range, a load on
 * the message thread as one undo step with no recent-list entry, requests from other threads
 * collapsing into the last, a state restore dropping a waiting request, and non-realtime rendering
 * applying a request at once. ProgramChangeCounter counts notifications that flag a program
 * change, and fromAnotherThread runs a call on a new thread and joins it, so the call arrives off
 * the message thread.
 */
#include <gtest/gtest.h>

#include "PlatformTestSupport.h"
#include "SettingsSandbox.h"
#include "ostival/platform/Platform.h"
#include "presets/PresetLists.h"

#include <climits>
#include <thread>

// The host sees the factory list as its programs: a program change loads the preset as the editor would,
// on the message thread, without a recent-list entry.
namespace
{
// Counts the host notifications that say the program changed.
struct ProgramChangeCounter : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so it must not outlive the
    // processor it listens to.
    explicit ProgramChangeCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProgramChangeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++count;
    }

    juce::AudioProcessor& processor;
    std::atomic<int> count { 0 };
};

void fromAnotherThread (const std::function<void()>& call)
{
    // join() returns only once the call has finished, so whatever it queued is waiting when the
    // test continues.
    std::thread host (call);
    host.join();
}
}

TEST (HostPrograms, NamesAndRange)
{
    QuarelProcessor processor;
    // Init plus the 60 table rows; every name but Init is shown as "category - name".
    EXPECT_EQ (processor.getNumPrograms(), 61);
    const std::vector<std::pair<int, juce::String>> rows {
        { 0, "Init" },
        { 1, "Mix Bus - Mix Bus Sheen" },
        { 19, "Vocals - Vocal Presence" },
        { 60, "Instruments - Mallets Air" },
        { -1, "" },
        { 61, "" },
        { INT_MIN, "" },
        { INT_MAX, "" },
    };
    // Indexes outside 0 to 60, including INT_MIN and INT_MAX, give an empty name.
    for (const auto& [index, name] : rows)
        EXPECT_EQ (processor.getProgramName (index), name) << index;

    // Bad indexes, direct or from another thread, must change nothing: after the dispatch loop
    // program 0 is still current and there is nothing to undo.
    for (int index : { -1, 61, INT_MIN })
    {
        processor.setCurrentProgram (index);
        fromAnotherThread ([&] { processor.setCurrentProgram (index); });
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.getPlatform().canUndo());
}

TEST (HostPrograms, AChangeLoadsThePresetAsOneStepWithoutARecentEntry)
{
    const SettingsSandbox settings;
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    const ProgramChangeCounter notified (processor);

    // On the message thread the load completes before setCurrentProgram returns.
    processor.setCurrentProgram (19);
    EXPECT_EQ (processor.getCurrentProgram(), 19) << "at once on the message thread";
    EXPECT_EQ (platform.presetName(), "Vocal Presence");
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), -4.5f);
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Preset: Vocal Presence");
    EXPECT_TRUE (ostival::presets::recentPresets().isEmpty());
    EXPECT_EQ (notified.count.load(), 1);

    // The current program again: nothing at all.
    setPlain (processor, "a2Gain", 1.0f);
    // A fresh transaction whose action count stays unchanged shows that reselecting 19 added no
    // undo step, and a2Gain keeping 1 shows nothing was reloaded.
    processor.undoManager.beginNewTransaction();
    const auto undoSteps = processor.undoManager.getNumActionsInCurrentTransaction();
    processor.setCurrentProgram (19);
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 1.0f);
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), undoSteps);

    // While a user preset is loaded the host is shown program 0, and is answered -1 so that it passes a
    // choice of "Init" on: picking it loads it, as picking any other.
    platform.setPresetIdentity ({ "Mine", ostival::PresetSource::user, 0 }, false);
    // For the same user-preset state the platform reports 0 while the processor reports -1.
    EXPECT_EQ (platform.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), -1);
    processor.setCurrentProgram (0);
    EXPECT_EQ (platform.presetName(), "Init");
    platform.setPresetIdentity ({ "Mine", ostival::PresetSource::user, 0 }, false);
    processor.setCurrentProgram (1);
    EXPECT_EQ (platform.presetName(), "Mix Bus Sheen");
}

TEST (HostPrograms, RequestsFromOtherThreadsCollapseIntoTheLast)
{
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    fromAnotherThread ([&] {
        processor.setCurrentProgram (5);
        processor.setCurrentProgram (7);
        processor.setCurrentProgram (19);
    });
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "the load waits for the message thread";
    // dispatchUntil runs the message loop until the predicate holds; the three queued requests end
    // as one load of the last, 19.
    ASSERT_TRUE (dispatchUntil ([&] { return processor.getCurrentProgram() != 0; }));
    EXPECT_EQ (processor.getCurrentProgram(), 19);
    // One undo reaching Init shows that 5 and 7 were never loaded as steps of their own.
    platform.undo();
    EXPECT_EQ (platform.presetName(), "Init") << "one load, one step";
    EXPECT_FALSE (platform.canUndo());
}

TEST (HostPrograms, ARestoreDropsAWaitingRequestEvenWhenItRefusesTheData)
{
    QuarelProcessor source;
    setPlain (source, "drive", 6.0f);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    // Four bytes that restoreState refuses, showing the waiting request is dropped even when no
    // state is accepted.
    juce::MemoryBlock refused ("VC2!", 4);

    for (const juce::MemoryBlock* block : { &saved, &refused })
    {
        QuarelProcessor processor;
        const ProgramChangeCounter notified (processor);
        // The request waits for the message thread; the restore that follows must cancel it.
        fromAnotherThread ([&] { processor.setCurrentProgram (19); });
        const bool accepted = processor.getPlatform().restoreState (block->getData(), (int) block->getSize());
        EXPECT_EQ (accepted, block == &saved);
        // Running the loop gives a surviving request the chance to load; program 0 afterwards
        // shows it was dropped.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getPlatform().presetName(), "Init");
        EXPECT_EQ (notified.count.load(), accepted ? 1 : 0) << "every accepted restore tells the host";
    }
}

TEST (HostPrograms, OfflineARequestFromTheRenderThreadIsInForceAtOnceAndUndoesAsOneStep)
{
    const SettingsSandbox settings;
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();
    // In non-realtime mode a request from another thread takes effect immediately instead of
    // waiting for the message thread.
    processor.setNonRealtime (true);

    fromAnotherThread ([&] { processor.setCurrentProgram (19); });
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), -4.5f) << "before the message thread runs";
    EXPECT_EQ (platform.presetName(), "Vocal Presence");
    EXPECT_EQ (processor.getCurrentProgram(), 19);

    // The undo entry appears only once the message thread runs, so the test dispatches until it
    // does before undoing.
    ASSERT_TRUE (dispatchUntil ([&] { return processor.undoManager.getUndoDescription() == "Preset: Vocal Presence"; }));
    platform.undo();
    EXPECT_EQ (platform.presetName(), "Init");
    EXPECT_FLOAT_EQ (plainOf (processor, "a2Gain"), 0.0f);
    EXPECT_TRUE (ostival::presets::recentPresets().isEmpty());
}
