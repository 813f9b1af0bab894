#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MidiLearn.h"
#include "PresetSource.h"
#include "StateFadeGate.h"
#include "presets/PresetRecord.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace ostival
{
/** Milliseconds on the high-resolution counter: the time base of the state-change handshake. */
double nowMs() noexcept;

/**
    Per-instance state manager. Every switch of the whole state (a preset load, an A/B switch, the undo
    of either) runs through the command queue: while audio runs, a big command waits until the audio
    thread has faded its output to silence, then runs on the message thread, and the audio thread holds
    silence briefly and fades back in. It also shapes the undo history (one step per gesture, one named
    step per load or switch) and keeps the preset identity and the two A/B slots.
*/
class Platform : private juce::AudioProcessorListener,
                 private juce::Timer,
                 private juce::AsyncUpdater
{
public:
    struct PresetIdentity
    {
        juce::String name;
        PresetSource source = PresetSource::factory;
        std::int32_t slot = 0;

        bool operator== (const PresetIdentity& other) const
        {
            return name == other.name && source == other.source && slot == other.slot;
        }
        bool operator!= (const PresetIdentity& other) const { return ! operator== (other); }
    };

    struct Slot
    {
        bool filled = false;
        juce::NamedValueSet values;
        juce::String name;
        PresetSource source = PresetSource::factory;
    };

    /** What a load applies: plain values by parameter ID, the preset's name and origin. */
    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        PresetSource source = PresetSource::factory;
    };

    /** Records an identity change in the undo history, so that undoing a load restores name, origin and slot. */
    class IdentityAction : public juce::UndoableAction
    {
    public:
        IdentityAction (Platform& owner, PresetIdentity beforeChange, PresetIdentity afterChange);
        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override { return 1; }

    private:
        Platform& platform;
        PresetIdentity before, after;
    };

    Platform (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters, juce::UndoManager& undoManager);
    ~Platform() override;

    /** Sends a change message whenever the preset identity is set or a state is restored. */
    juce::ChangeBroadcaster changes;

    /** MIDI controller map: fed by every block, applied by the timer, saved with the host state. */
    MidiLearn midiLearn;

    //==============================================================================
    // Command queue (message thread)

    using Command = std::function<void()>;

    /** Runs the command now, or queues it behind a fade when it is big and audio runs, or behind waiting commands. */
    void post (Command command, bool big);
    /** Runs every queued command in order and publishes a pending fade ticket as applied. */
    void runPending();
    /** Whether the audio thread is delivering processed blocks now. */
    bool audioRunning() const;
    bool isFadePending() const noexcept { return fadePending; }

    //==============================================================================
    // Audio thread

    /** First thing in every block, processed or bypassed: also hands the block's MIDI to the controller map. */
    void processBlockHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    /** After the engine: applies the state-change fade; ready: the block's audio plays the state in force. */
    void fadeBlock (juce::AudioBuffer<float>& buffer, int latencySamples, double holdMs, bool ready = true);

    StateFadeGate& getFadeGate() noexcept { return fadeGate; }
    /** How many host states have been restored: each replaces the settings at once, without a fade. */
    std::int32_t restoresApplied() const noexcept { return restoreCount.load (std::memory_order_acquire); }

    //==============================================================================
    // Undo and A/B slots (message thread unless stated)

    /** Flushes the parameter values into the state tree and begins a new transaction (message thread only). */
    void beginNewUndoStep();
    /** Applies values and an identity as one named transaction; excluded parameters stay as they are. */
    void applyState (const juce::NamedValueSet& values, const PresetIdentity& newIdentity, const juce::String& transactionName);
    /** Queues the target's load, behind a fade when it changes any parameter. */
    void load (const Target& target);
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    /** True for the transactions that switch the whole state: "Preset: " and "A/B: ". */
    static bool isBigUndoStep (const juce::String& transactionName);

    /** Switches to slot A (0) or B (1); the index is clamped. */
    void selectSlot (int index);
    /** Copies the current state into the other slot; parameters, identity and undo stay. */
    void copySlotToOther();
    juce::String copyDirectionText() const;
    int currentSlot() const;
    Slot captureSlot() const;
    /** A copy of slot A (0) or B (1); the index is clamped. */
    Slot slot (int index) const;

    void setPresetIdentity (const PresetIdentity& newIdentity, bool notifyHost);
    PresetIdentity presetIdentity() const;
    juce::String presetName() const;
    PresetSource presetSource() const;

    //==============================================================================
    // Presets (message thread)

    /** One place in the list that step walks: a factory preset or a user preset file. */
    struct StepEntry
    {
        bool isUser = false;
        juce::String name;
    };

    /** Moves by delta places through the visible factory presets, then the user presets, wrapping round;
        a user preset that can't be read is stepped over (and logged once). */
    void step (int delta);
    /** What such a move would load now; nothing when the list is empty, delta is 0 or nothing in it reads. */
    std::optional<Target> stepTarget (int delta) const;

    /** Loads a preset file from anywhere; false, with nothing changed, when it is no readable preset. */
    bool loadPresetFile (const juce::File& file);
    bool loadUserPreset (const juce::String& name);
    /** Loads entry index of the factory list ("Init" is 0); false when out of range. */
    bool loadFactoryPreset (int index, bool addRecent);
    bool loadFactoryPresetNamed (const juce::String& name);
    bool loadInit();

    /** The current state as a record to save: proposed name, its metadata, the stored values. */
    presets::PresetRecord makePresetRecord() const;
    /** Saves the current state as a ".quarel" file at a chosen place. */
    bool savePresetFile (const juce::File& file);
    /** The file savePresetFile writes for a chosen file: the name with ".quarel" in place of any other extension. */
    static juce::File presetFilePath (const juce::File& chosen);
    presets::SaveStatus saveUserPreset (const juce::String& name, const presets::PresetMeta& meta, bool overwrite);
    /** Overwrites the current user preset's file, keeping its metadata; noName when it has none. */
    presets::SaveStatus resaveCurrentUserPreset();
    /** Replaces a user preset's metadata; writeFailure as presets::updatePresetMeta gives it. */
    bool editUserPresetMeta (const juce::String& name, const presets::PresetMeta& meta, presets::SaveStatus* writeFailure = nullptr);
    /** Renames a user preset, the A/B slots and the identity that name it. */
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName);
    /** Deletes a user preset; when it is the current one, it becomes a file preset of the same name. */
    bool deleteUserPreset (const juce::String& name);

    /** The editor's interface scale, 0 while none was ever set; any thread. */
    float uiSize() const noexcept { return uiScale.load(); }
    /** Stores 0 for a size that is not above 0 (NaN included), else the size clamped to [0.75, 2]. */
    void setUiSize (float size) noexcept;

    /** Parameter change gestures in progress, never below 0. */
    int openGestureCount() const noexcept { return openGestures.load(); }

    //==============================================================================
    // Host state and programs

    /** A preset name in a state is cut to this many characters (a file name holds at most 248 bytes). */
    static constexpr int maxStateNameLength = 256;

    void saveState (juce::MemoryBlock& destination);
    /** Returns false, leaving every value as it was, when the data is not a state of ours. */
    bool restoreState (const void* data, int sizeInBytes);
    /**
        Makes tree the parameter state. Off the message thread the parameters are set at once and the
        rest (the state tree, undo history, fade finish) is handed to the message thread, which writes
        no parameter; the latest restore wins.
    */
    void restoreTree (juce::ValueTree tree);
    bool isRestoreHandOffPending() const;

    /** The factory list, "Init" first: a preset's place in it is its program index. */
    int getNumPrograms() const;
    /** The program the host is shown: the factory preset in force, 0 for any other preset. */
    int getCurrentProgram() const;
    /**
        What the processor answers a host wrapper that asks for the current program. The VST3 wrapper both
        shows this value and passes on only a choice that differs from it: so it is the program shown while
        the host is being told and while it may still send it back (a second after, and until a block has
        played), and -1 at other times while no factory preset is in force, so that choosing the program
        shown (Init for a user preset) reaches setCurrentProgram.
    */
    int currentProgramForHost() const;
    /**
        Any thread. On the message thread the load runs at once (behind the state-change fade while audio
        runs); from another thread in an offline render the values are set at once, so that the block the
        host sends next plays the program on any machine; from another thread in real time the load is
        handed to the message thread and keeps its fade.
    */
    void setCurrentProgram (int index);
    /** "Init", then category + " - " + name; empty out of range. */
    juce::String getProgramName (int index) const;

    /** Raised while the Platform applies a state itself; the processor's A-to-B copy stops while it is above 0. */
    std::atomic<int> applyingCount { 0 };

    /** Set by the processor: returns once an A-to-B copy running on another thread has stopped. */
    std::function<void()> waitForLinkCopy;

    /**
        Held while a state is applied as a whole (a restore, a preset load, an A/B switch, an undo):
        raises applyingCount, so that the mode change it makes copies nothing, and waits for a copy
        running on another thread to stop, so that the state applied is the state that stays.
    */
    class ApplyingScope
    {
    public:
        explicit ApplyingScope (Platform& owner);
        ~ApplyingScope();

    private:
        Platform& platform;
        JUCE_DECLARE_NON_COPYABLE (ApplyingScope)
    };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void finishFade();
    void takeFadeTicket();
    void applyTarget (const Target& target);
    void switchToSlot (int target);
    void postUndoRedo (bool isUndo);
    /** After an undo or redo, brings the state tree into line with the parameters. */
    void syncStateTree();
    /** Writes changed parameter values into the state tree, recording them in the undo history. */
    void flushValuesToTree();
    /** Sets each parameter the tree holds a value for; with removedValueGivesDefault a PARAM without value gives the default. */
    void setParametersFromTree (const juce::ValueTree& tree, bool removedValueGivesDefault);
    /** Logs why a host state was not taken; returns false, restoreState's answer. */
    static bool refuseState (const juce::String& reason);
    /** The state saved: the current values, and of the restored tree the value texts still in force and the
        values of parameters this build does not have. */
    juce::ValueTree stateTree (const PresetIdentity& current, const juce::ValueTree& restored);
    /** Removes values that are not finite and clamps the others into their parameter's range. */
    void cleanValues (juce::ValueTree& tree) const;
    void replaceStateAndClearUndo (juce::ValueTree tree);
    void finishRestoreHandOff();
    /** Loads the program the host asked for when it is a choice. */
    void loadRequestedProgram();
    /** Offline, off the message thread: sets the program's values now and hands its undo step to the message thread. */
    void applyRequestedProgramNow();
    void finishProgramHandOff();
    /** False for the factory preset in force and for the program shown coming back from the host. */
    bool isProgramChoice (int index) const;
    /** Tells the host the program changed; it may send the program shown back for a while (an echo). Every
        program report goes through here: the host reads the program while it is told. */
    void reportProgramToHost();
    /** From now, the program shown coming back counts as an echo for a second and until a block has played. */
    void awaitEcho();
    /** Whether a request for index may be the host sending back the program it was last shown. */
    bool mayBeEcho (int index) const;
    bool onMessageThread() const noexcept;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    const juce::Identifier stateType;
    StateFadeGate fadeGate;

    juce::CriticalSection lock;
    // Serialises restores and their hand-offs: a hand-off never runs while a later restore sets values.
    juce::CriticalSection restoreLock;
    PresetIdentity identity { "Init", PresetSource::factory, 0 };
    Slot slots[2];
    std::deque<Command> pending;
    juce::ValueTree restoreHandOff;
    /** The cleaned tree of the last accepted restore: replaced, never modified. */
    juce::ValueTree lastRestoredState;

    std::atomic<int> currentProgram { 0 };
    /** The factory index of the preset in force, -1 for a user preset, a file or a name not in the list. */
    std::atomic<int> programInForce { 0 };
    /** Raised while the host is told of a program change: it reads the program shown then. */
    std::atomic<int> reportingProgram { 0 };
    // After a report the program shown coming back is an echo until both have passed: the time, and a block.
    std::atomic<int> echoProgram { -1 };
    std::atomic<double> echoUntilMs { 0.0 };
    std::atomic<bool> echoAwaitsBlock { false };

    /** A program change made in an offline render whose undo step the message thread has not written yet. */
    struct ProgramHandOff
    {
        PresetIdentity before, after;
    };
    std::optional<ProgramHandOff> programHandOff;
    /** The program the host asked for and that is not carried out yet, -1 for none. */
    std::atomic<int> requestedProgram { -1 };
    std::atomic<std::int32_t> restoreCount { 0 };
    std::atomic<float> uiScale { 0.0f };
    std::atomic<bool> applying { false };
    std::atomic<int> openGestures { 0 };

    bool fadePending = false;
    std::int32_t fadeTicket = 0;
    double fadeRequestMs = 0.0;

    // Written by the audio thread, read by the message thread.
    std::atomic<double> lastBlockMs { -1.0e12 };
    std::atomic<double> blockMs { 0.0 };
    std::atomic<bool> lastBlockBypassed { false };
    std::atomic<bool> skipFade { false };

    std::atomic<float>* bypassRaw = nullptr;
    juce::Thread::ThreadID messageThread = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Platform)
};
}
