#include "Platform.h"

#include "ExactParameterValues.h"
#include "FloatCompare.h"
#include "StateBlock.h"

#include "presets/FactoryPresets.h"
#include "presets/ValueRule.h"
#include "vesk/log/LogFile.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace ostival
{
namespace
{
    constexpr int idleTimerMs = 33;
    constexpr int waitingTimerMs = 2;
    constexpr int actionsPerUndoStep = 256;
    // A host sends the program it was shown back within its restore or its reply to the report.
    constexpr double echoWindowMs = 1000.0;

    // Sets a flag for a scope and puts its previous value back on every way out.
    class ScopedFlag
    {
    public:
        explicit ScopedFlag (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
        ~ScopedFlag() { flag.store (previous); }

    private:
        std::atomic<bool>& flag;
        const bool previous;
    };

    juce::RangedAudioParameter* rangedParameter (juce::AudioProcessorParameter* p)
    {
        return dynamic_cast<juce::RangedAudioParameter*> (p);
    }

    // The normalised value a stored plain value stands for: read in single precision, snapped.
    float snappedTarget (const juce::RangedAudioParameter& p, const juce::var& plainValue)
    {
        const auto& range = p.getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue ((float) static_cast<double> (plainValue)));
    }

    // The normalised value a state tree gives a parameter, or nothing when it holds no finite value.
    std::optional<float> treeTarget (const juce::RangedAudioParameter& p, const juce::ValueTree& tree)
    {
        const auto child = tree.getChildWithProperty ("id", p.getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            return {};
        const auto& plain = child.getProperty ("value");
        if (! std::isfinite ((float) static_cast<double> (plain)))
            return {};
        return snappedTarget (p, plain);
    }

    // What a restore of the tree sets the parameter to: its value, or the default where the value was
    // removed; nothing for a parameter the tree does not name.
    std::optional<float> restoredTarget (const juce::RangedAudioParameter& p, const juce::ValueTree& tree)
    {
        if (const auto target = treeTarget (p, tree))
            return target;
        if (tree.getChildWithProperty ("id", p.getParameterID()).isValid())
            return p.getDefaultValue();
        return {};
    }

    float plainValueOf (const juce::RangedAudioParameter& p)
    {
        return p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getValue()));
    }
}

double nowMs() noexcept
{
    return (double) juce::Time::getHighResolutionTicks() * 1000.0 / (double) juce::Time::getHighResolutionTicksPerSecond();
}

//==============================================================================
Platform::IdentityAction::IdentityAction (Platform& owner, PresetIdentity beforeChange, PresetIdentity afterChange)
    : platform (owner), before (std::move (beforeChange)), after (std::move (afterChange))
{
}

bool Platform::IdentityAction::perform()
{
    platform.setPresetIdentity (after, true);
    return true;
}

bool Platform::IdentityAction::undo()
{
    platform.setPresetIdentity (before, true);
    return true;
}

//==============================================================================
Platform::ApplyingScope::ApplyingScope (Platform& owner) : platform (owner)
{
    ++platform.applyingCount;
    if (platform.waitForLinkCopy)
        platform.waitForLinkCopy();
}

Platform::ApplyingScope::~ApplyingScope()
{
    --platform.applyingCount;
}

//==============================================================================
Platform::Platform (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params, juce::UndoManager& undo)
    : midiLearn (p), processor (p), parameters (params), undoManager (undo), stateType (params.state.getType()),
      bypassRaw (params.getRawParameterValue ("bypass"))
{
    // Built on the message thread; remembered so that gesture callbacks on other threads need no lock to tell.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread = juce::Thread::getCurrentThreadId();

    processor.addListener (this);
    undoManager.clearUndoHistory();
    startTimer (idleTimerMs);
}

Platform::~Platform()
{
    stopTimer();
    cancelPendingUpdate();
    processor.removeListener (this);
    // The history may hold IdentityActions that point here.
    undoManager.clearUndoHistory();

    const juce::ScopedLock sl (lock);
    pending.clear();
    restoreHandOff = {};
}

bool Platform::onMessageThread() const noexcept
{
    if (messageThread != nullptr)
        return juce::Thread::getCurrentThreadId() == messageThread;
    return juce::MessageManager::existsAndIsCurrentThread();
}

//==============================================================================
void Platform::post (Command command, bool big)
{
    bool queued = false;
    {
        const juce::ScopedLock sl (lock);
        if (! pending.empty() || (big && audioRunning()))
        {
            pending.push_back (std::move (command));
            queued = true;
        }
    }

    if (! queued)
    {
        command();
        return;
    }

    if (fadePending)
        return;

    if (! audioRunning())
    {
        runPending();
        return;
    }

    takeFadeTicket();
}

void Platform::takeFadeTicket()
{
    fadeTicket = fadeGate.request.fetch_add (1) + 1;
    fadePending = true;
    fadeRequestMs = nowMs();
    startTimer (waitingTimerMs);
}

void Platform::runPending()
{
    for (;;)
    {
        Command command;
        {
            const juce::ScopedLock sl (lock);
            if (pending.empty())
                break;
            command = std::move (pending.front());
            pending.pop_front();
        }
        command();
    }
    finishFade();
}

void Platform::finishFade()
{
    if (! fadePending)
        return;
    fadeGate.applied.store (fadeTicket);
    fadePending = false;
    startTimer (idleTimerMs);
}

bool Platform::audioRunning() const
{
    if (processor.isNonRealtime() || lastBlockBypassed.load (std::memory_order_relaxed))
        return false;
    if (bypassRaw != nullptr && bypassRaw->load (std::memory_order_relaxed) >= 0.5f)
        return false;
    const double block = blockMs.load (std::memory_order_relaxed);
    return nowMs() - lastBlockMs.load (std::memory_order_relaxed) < std::max (4.0 * block, 100.0);
}

void Platform::timerCallback()
{
    {
        // Controller moves are not gestures of the user's: they join the open undo step (split like
        // other changes outside gestures below), so that a sweep never floods the history.
        const ScopedFlag applyingFlag (applying);
        midiLearn.applyPending();
    }

    if (openGestures.load() == 0 && ! fadePending
        && undoManager.getNumActionsInCurrentTransaction() >= actionsPerUndoStep)
        undoManager.beginNewTransaction();

    if (! fadePending)
        return;

    // Counters wrap: the difference is taken in 32-bit two's complement.
    const auto sinceAcknowledged = (std::int32_t) ((std::uint32_t) fadeGate.acknowledged.load() - (std::uint32_t) fadeTicket);
    const double timeoutMs = std::max (3.0 * blockMs.load (std::memory_order_relaxed) + 5.0, 200.0);
    if (sinceAcknowledged < 0 && audioRunning() && nowMs() - fadeRequestMs <= timeoutMs)
        return;

    runPending();
}

//==============================================================================
void Platform::processBlockHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    midiLearn.handleMidi (midi);

    if (echoAwaitsBlock.load (std::memory_order_relaxed))
        echoAwaitsBlock.store (false, std::memory_order_relaxed);
    skipFade.store (bypassed, std::memory_order_relaxed);
    lastBlockBypassed.store (bypassed, std::memory_order_relaxed);
    const double fs = processor.getSampleRate();
    blockMs.store (fs > 0.0 ? buffer.getNumSamples() * 1000.0 / fs : 0.0, std::memory_order_relaxed);
    lastBlockMs.store (nowMs(), std::memory_order_relaxed);

    if (bypassed)
        fadeGate.bypassBlock();
    else
        fadeGate.takeSnapshot();
}

void Platform::fadeBlock (juce::AudioBuffer<float>& buffer, int latencySamples, double holdMs, bool ready)
{
    const juce::ScopedNoDenormals noDenormals;
    if (skipFade.load (std::memory_order_relaxed))
        return;

    const int channels = std::min (buffer.getNumChannels(), processor.getMainBusNumOutputChannels());
    if (channels <= 0)
        return;

    fadeGate.process (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples(), processor.getSampleRate(),
                      latencySamples, holdMs, ready);
}

//==============================================================================
void Platform::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    ++openGestures;
    if (! applying.load())
        beginNewUndoStep();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // More ends than begins (a host's own gestures) never take the count below 0.
    auto open = openGestures.load();
    while (open > 0 && ! openGestures.compare_exchange_weak (open, open - 1))
    {
    }
    if (! applying.load())
        beginNewUndoStep();
}

void Platform::beginNewUndoStep()
{
    if (! onMessageThread())
        return;
    flushValuesToTree();
    undoManager.beginNewTransaction();
}

void Platform::flushValuesToTree()
{
    // What the parameter state's own flush does, without its lock: a gesture callback arrives under the
    // processor's listener lock, which a state replacement takes inside the parameter state's lock.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = rangedParameter (p);
        if (ranged == nullptr)
            continue;
        auto child = parameters.state.getChildWithProperty ("id", ranged->getParameterID());
        if (! child.isValid())
            continue;
        const float plain = ranged->convertFrom0to1 (ranged->getValue());
        const auto* stored = child.getPropertyPointer ("value");
        if (stored == nullptr)
            child.setProperty ("value", plain, nullptr);
        else if ((float) *stored != plain)
            child.setProperty ("value", plain, &undoManager);
    }
}

void Platform::applyState (const juce::NamedValueSet& values, const PresetIdentity& newIdentity, const juce::String& transactionName)
{
    beginNewUndoStep();
    undoManager.beginNewTransaction (transactionName);
    {
        const ScopedFlag applyingFlag (applying);
        const ApplyingScope applyingScope (*this);

        const auto current = presetIdentity();
        if (newIdentity != current)
            undoManager.perform (new IdentityAction (*this, current, newIdentity));

        presets::applyValues (parameters, values);
    }
    beginNewUndoStep();
}

void Platform::load (const Target& target)
{
    const bool big = presets::countChanges (parameters, target.values) > 0;
    post ([this, target] { applyTarget (target); }, big);
}

void Platform::applyTarget (const Target& target)
{
    auto next = presetIdentity();
    next.name = target.name;
    next.source = target.source;
    applyState (target.values, next, "Preset: " + target.name);
}

void Platform::undo() { postUndoRedo (true); }
void Platform::redo() { postUndoRedo (false); }

void Platform::postUndoRedo (bool isUndo)
{
    beginNewUndoStep();
    // The name only decides the fade; the command reverts whatever is newest when it runs.
    const auto name = isUndo ? undoManager.getUndoDescription() : undoManager.getRedoDescription();
    post ([this, isUndo] {
        const ApplyingScope applyingScope (*this);
        if (isUndo ? undoManager.undo() : undoManager.redo())
            syncStateTree();
    }, isBigUndoStep (name));
}

bool Platform::canUndo() const { return undoManager.canUndo(); }
bool Platform::canRedo() const { return undoManager.canRedo(); }

bool Platform::isBigUndoStep (const juce::String& transactionName)
{
    return transactionName.startsWith ("Preset: ") || transactionName.startsWith ("A/B: ");
}

void Platform::syncStateTree()
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = rangedParameter (p);
        if (ranged == nullptr)
            continue;
        auto child = parameters.state.getChildWithProperty ("id", ranged->getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            continue;

        const float plain = ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue()));
        const auto stored = (float) static_cast<double> (child.getProperty ("value"));
        if (! approximatelyEqualFloats (stored, plain))
            child.setProperty ("value", (double) plain, nullptr);
    }
}

//==============================================================================
void Platform::selectSlot (int index)
{
    const int target = juce::jlimit (0, 1, index);
    bool big = false;
    {
        const juce::ScopedLock sl (lock);
        big = slots[target].filled && target != identity.slot;
    }
    post ([this, target] { switchToSlot (target); }, big);
}

void Platform::switchToSlot (int target)
{
    const int current = currentSlot();
    if (current == target)
        return;

    Slot copy;
    {
        const juce::ScopedLock sl (lock);
        auto& leaving = slots[juce::jlimit (0, 1, current)];
        leaving = captureSlot();
        if (! slots[target].filled)
            slots[target] = leaving;
        copy = slots[target];
    }
    applyState (copy.values, { copy.name, copy.source, target }, juce::String ("A/B: ") + (target == 0 ? "A" : "B"));
}

void Platform::copySlotToOther()
{
    post ([this] {
        const juce::ScopedLock sl (lock);
        const int current = juce::jlimit (0, 1, identity.slot);
        slots[current] = captureSlot();
        slots[1 - current] = slots[current];
    }, false);
}

juce::String Platform::copyDirectionText() const
{
    return juce::String::fromUTF8 (currentSlot() == 0 ? "A \xe2\x86\x92 B" : "B \xe2\x86\x92 A");
}

int Platform::currentSlot() const
{
    const juce::ScopedLock sl (lock);
    return identity.slot;
}

Platform::Slot Platform::captureSlot() const
{
    Slot s;
    s.filled = true;
    s.values = presets::captureValues (parameters);
    const juce::ScopedLock sl (lock);
    s.name = identity.name;
    s.source = identity.source;
    return s;
}

Platform::Slot Platform::slot (int index) const
{
    const juce::ScopedLock sl (lock);
    return slots[juce::jlimit (0, 1, index)];
}

void Platform::setPresetIdentity (const PresetIdentity& newIdentity, bool notifyHost)
{
    {
        const juce::ScopedLock sl (lock);
        identity = newIdentity;
    }
    const int index = newIdentity.source == PresetSource::factory ? presets::factoryIndexOf (newIdentity.name) : -1;
    programInForce.store (index);
    const int program = std::max (index, 0);
    const int previous = currentProgram.exchange (program);
    changes.sendChangeMessage();

    if (notifyHost && program != previous)
        reportProgramToHost();
}

void Platform::reportProgramToHost()
{
    awaitEcho();
    ++reportingProgram;
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    --reportingProgram;
}

void Platform::awaitEcho()
{
    echoProgram.store (currentProgram.load());
    echoUntilMs.store (nowMs() + echoWindowMs);
    echoAwaitsBlock.store (true);
}

bool Platform::mayBeEcho (int index) const
{
    return index == echoProgram.load() && (echoAwaitsBlock.load() || nowMs() < echoUntilMs.load());
}

Platform::PresetIdentity Platform::presetIdentity() const
{
    const juce::ScopedLock sl (lock);
    return identity;
}

juce::String Platform::presetName() const { return presetIdentity().name; }
PresetSource Platform::presetSource() const { return presetIdentity().source; }

void Platform::setUiSize (float size) noexcept
{
    uiScale = size > 0.0f ? juce::jlimit (0.75f, 2.0f, size) : 0.0f;
}

//==============================================================================
void Platform::saveState (juce::MemoryBlock& destination)
{
    // Any thread: everything comes from the parameters' own storage and the locked members, never from
    // the parameter state's tree.
    juce::ValueTree old;
    {
        const juce::ScopedLock sl (lock);
        old = lastRestoredState;
    }
    const auto current = presetIdentity();

    if (auto block = xmlBlockOf (stateTree (current, old), maxStateBytes))
    {
        destination = std::move (*block);
        return;
    }

    // Only after a restore of a state far beyond ours: without what it brought, the state is our own size.
    // It is let go for good, so that the next save neither tries nor logs again.
    {
        const juce::ScopedLock sl (lock);
        if (lastRestoredState == old)
            lastRestoredState = {};
    }
    vesk::log::append ("Host state saved without the values of unknown parameters and the value texts it was restored with: with them it would pass "
                       + juce::String ((int) maxStateBytes) + " bytes");
    if (auto block = xmlBlockOf (stateTree (current, {}), maxStateBytes))
        destination = std::move (*block);
}

juce::ValueTree Platform::stateTree (const PresetIdentity& current, const juce::ValueTree& restored)
{
    juce::ValueTree root (stateType);
    root.setProperty ("stateVersion", 1, nullptr);
    root.setProperty ("version", "1.0.1", nullptr);
    root.setProperty ("presetName", current.name, nullptr);
    root.setProperty ("presetBank", presetSourceText (current.source), nullptr);
    if (const float size = uiScale.load(); size > 0.0f)
        root.setProperty ("uiSize", (double) size, nullptr);

    std::set<juce::String> knownIds;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = rangedParameter (p);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->getParameterID();
        knownIds.insert (id);

        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        // A restored value goes back as the same text while the parameter still sits on it.
        const auto& text = restored.getChildWithProperty ("id", id).getProperty ("value");
        if (! text.isVoid() && std::abs (snappedTarget (*ranged, text) - ranged->getValue()) <= 1.0e-6f)
            param.setProperty ("value", text, nullptr);
        else
            param.setProperty ("value", (double) plainValueOf (*ranged), nullptr);
        root.appendChild (param, nullptr);
    }
    ExactParameterValues::write (root, processor);

    // Values of parameters this build does not have travel on untouched.
    for (const auto& child : restored)
        if (child.hasType ("PARAM") && knownIds.count (child.getProperty ("id").toString()) == 0)
            root.appendChild (child.createCopy(), nullptr);

    root.appendChild (midiLearn.saveToTree(), nullptr);
    return root;
}

bool Platform::restoreState (const void* data, int sizeInBytes)
{
    // A host program change not carried out yet never overrides a state, taken or not. The pending
    // update stays: it also finishes an earlier restore's hand-off, and finds no program to load.
    requestedProgram.exchange (-1);
    // The host reads the program after giving a state, taken or not (the VST3 wrapper shows it again).
    awaitEcho();

    // Ours are a few kilobytes, with every MIDI assignment made still far below this (JUCE's VST3 wrapper
    // adds a few bytes of its own).
    if (sizeInBytes > (int) (maxStateBytes + 1024))
        return refuseState ("it is larger than a state can be (" + juce::String (sizeInBytes) + " bytes)");
    if (const auto mismatch = xmlBlockLengthMismatch (data, sizeInBytes); mismatch.isNotEmpty())
        return refuseState (mismatch);

    const auto reading = readXmlBlock (data, sizeInBytes);
    if (! reading.root.has_value())
        return refuseState (reading.problem.isEmpty()
                                ? "it is not a " + stateType.toString() + " state block (" + juce::String (juce::jmax (0, sizeInBytes)) + " bytes)"
                                : "its text is not well-formed UTF-8 XML (" + reading.problem + ")");
    const auto& xml = *reading.root;
    if (! xml.tag.equalsIgnoreCase (stateType.toString()))
        return refuseState ("its root element is <" + xml.tag.substring (0, 40) + ">, not <" + stateType.toString() + ">");
    if (! hasNoRepeatedAttributes (xml))
        return refuseState ("an element names an attribute twice");

    const ApplyingScope applyingScope (*this);
    auto tree = valueTreeOf (xml);
    if (const auto repeated = keepFirstChildPerId (tree); ! repeated.isEmpty())
        vesk::log::append ("Host state names " + repeated.joinIntoString (", ") + " more than once: the first value of each was restored");

    const auto name = tree.hasProperty ("presetName") ? tree.getProperty ("presetName").toString().substring (0, maxStateNameLength)
                                                      : juce::String ("Init");
    const auto source = presetSourceFromText (tree.getProperty ("presetBank").toString());
    if (const auto size = (float) static_cast<double> (tree.getProperty ("uiSize", 0.0)); size > 0.0f)
        setUiSize (size);

    const auto midi = tree.getChildWithName ("MIDI");
    midiLearn.loadFromTree (midi);
    tree.removeChild (midi, nullptr);
    for (const char* property : { "stateVersion", "version", "presetName", "presetBank", "uiSize" })
        tree.removeProperty (property, nullptr);
    cleanValues (tree);

    restoreTree (std::move (tree));
    setPresetIdentity ({ name, source, 0 }, false);
    reportProgramToHost();
    return true;
}

bool Platform::refuseState (const juce::String& reason)
{
    vesk::log::append ("Host state refused, nothing changed: " + reason);
    return false;
}

void Platform::cleanValues (juce::ValueTree& tree) const
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = rangedParameter (p);
        if (ranged == nullptr)
            continue;
        auto child = tree.getChildWithProperty ("id", ranged->getParameterID());
        if (! child.hasProperty ("value"))
            continue;

        // In single precision, as the parameter holds it: 1e39 is infinite there. Clamped, not snapped.
        const auto x = (float) static_cast<double> (child.getProperty ("value"));
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (x))
            child.removeProperty ("value", nullptr);
        else if (x < range.start)
            child.setProperty ("value", (double) range.start, nullptr);
        else if (x > range.end)
            child.setProperty ("value", (double) range.end, nullptr);
    }
}

void Platform::restoreTree (juce::ValueTree tree)
{
    const juce::ScopedLock restoring (restoreLock);
    const ApplyingScope applyingScope (*this);
    {
        const juce::ScopedLock sl (lock);
        pending.clear();
        programHandOff.reset();   // the restore clears the history that it would have gone into
        slots[0] = {};
        slots[1] = {};
        lastRestoredState = tree.createCopy();
    }

    if (onMessageThread())
    {
        {
            const juce::ScopedLock sl (lock);
            restoreHandOff = {};   // an older restore from another thread loses
        }
        replaceStateAndClearUndo (std::move (tree));
        restoreCount.fetch_add (1, std::memory_order_release);
        return;
    }

    // The undo history and the state tree belong to the message thread: the values apply now (a removed
    // value gives the default), the rest there.
    setParametersFromTree (tree, true);
    ExactParameterValues::apply (tree, processor);
    restoreCount.fetch_add (1, std::memory_order_release);
    {
        const juce::ScopedLock sl (lock);
        restoreHandOff = std::move (tree);
    }
    triggerAsyncUpdate();
}

bool Platform::isRestoreHandOffPending() const
{
    const juce::ScopedLock sl (lock);
    return restoreHandOff.isValid();
}

void Platform::setParametersFromTree (const juce::ValueTree& tree, bool removedValueGivesDefault)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = rangedParameter (p))
            if (const auto target = removedValueGivesDefault ? restoredTarget (*ranged, tree) : treeTarget (*ranged, tree))
                if (presets::wouldChange (*ranged, *target))
                    ranged->setValueNotifyingHost (*target);
}

void Platform::replaceStateAndClearUndo (juce::ValueTree tree)
{
    // The parameter state gives a parameter the tree does not name its default (it applies the child it
    // adds before that child holds a value): naming each with its value now leaves it as it is.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = rangedParameter (p);
        if (ranged == nullptr || tree.getChildWithProperty ("id", ranged->getParameterID()).isValid())
            continue;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->getParameterID(), nullptr);
        child.setProperty ("value", (double) plainValueOf (*ranged), nullptr);
        tree.appendChild (child, nullptr);
    }

    parameters.replaceState (tree);
    setParametersFromTree (tree, false);
    ExactParameterValues::apply (tree, processor);
    parameters.copyState();
    undoManager.clearUndoHistory();
    finishFade();
}

void Platform::finishRestoreHandOff()
{
    const juce::ScopedLock restoring (restoreLock);
    juce::ValueTree tree;
    {
        const juce::ScopedLock sl (lock);
        std::swap (tree, restoreHandOff);
    }
    if (! tree.isValid())
        return;

    // The restore has set every parameter, and only the host can have changed one since: the live
    // parameter entries stay and take the values as they are, so nothing here writes a parameter or
    // takes back a change the host made.
    parameters.copyState();
    undoManager.clearUndoHistory();
    finishFade();
}

void Platform::handleAsyncUpdate()
{
    finishRestoreHandOff();
    finishProgramHandOff();
    loadRequestedProgram();
}

//==============================================================================
int Platform::getNumPrograms() const { return (int) presets::factoryPresets().size(); }

int Platform::getCurrentProgram() const { return currentProgram.load(); }

int Platform::currentProgramForHost() const
{
    const int shown = currentProgram.load();
    if (programInForce.load() >= 0 || reportingProgram.load() > 0 || mayBeEcho (shown))
        return shown;
    return -1;
}

void Platform::setCurrentProgram (int index)
{
    // Unsigned, so that a negative index is out of range too.
    if ((unsigned) index >= (unsigned) getNumPrograms())
        return;

    requestedProgram.exchange (index);
    if (onMessageThread())
        loadRequestedProgram();
    else if (processor.isNonRealtime())
        applyRequestedProgramNow();
    else
        triggerAsyncUpdate();   // several requests before it runs: the last one wins
}

bool Platform::isProgramChoice (int index) const
{
    if (index == programInForce.load())
        return false;   // a host sends the program in force back after restoring a project
    return ! mayBeEcho (index);
}

void Platform::loadRequestedProgram()
{
    const int index = requestedProgram.exchange (-1);
    if (index >= 0 && isProgramChoice (index))
        loadFactoryPreset (index, false);
}

void Platform::applyRequestedProgramNow()
{
    // An offline render does not wait for the message thread: the values are set here, before the block the
    // host sends next, so every export hears the program from the same sample. Offline waiting is allowed,
    // but the message thread may itself be waiting for this render.
    const int index = requestedProgram.exchange (-1);
    if (index < 0 || ! isProgramChoice (index))
        return;

    const auto& preset = presets::factoryPresets()[(size_t) index];
    const auto before = presetIdentity();
    {
        const ScopedFlag applyingFlag (applying);
        const ApplyingScope applyingScope (*this);
        presets::applyValues (parameters, presets::factoryValues (preset));
    }
    auto after = before;
    after.name = preset.name;
    after.source = PresetSource::factory;
    setPresetIdentity (after, true);
    {
        const juce::ScopedLock sl (lock);
        if (programHandOff.has_value())
            programHandOff->after = after;   // several changes before the message thread runs: one step
        else
            programHandOff = ProgramHandOff { before, after };
    }
    triggerAsyncUpdate();
}

void Platform::finishProgramHandOff()
{
    std::optional<ProgramHandOff> handOff;
    {
        const juce::ScopedLock sl (lock);
        std::swap (handOff, programHandOff);
    }
    if (! handOff.has_value())
        return;

    // The values and the identity are in force already: the history takes them as one named step, as
    // a load on this thread would have written it.
    undoManager.beginNewTransaction ("Preset: " + handOff->after.name);
    if (handOff->before != handOff->after && presetIdentity() == handOff->after)
        undoManager.perform (new IdentityAction (*this, handOff->before, handOff->after));
    flushValuesToTree();
    undoManager.beginNewTransaction();
}

juce::String Platform::getProgramName (int index) const
{
    const auto& list = presets::factoryPresets();
    if ((unsigned) index >= (unsigned) list.size())
        return {};
    const auto& preset = list[(size_t) index];
    return index == 0 ? preset.name : preset.category + " - " + preset.name;
}
}
