#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ReferenceFileJob.h"
#include "dsp/match/MatchAnalyser.h"
#include "dsp/match/MatchFit.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/**
    EQ MATCH on the processor's side: the reference learnt from a file (read here, so that it lands whether
    or not a window is open), the one-off match thread, applying its result with one gesture per parameter,
    and undoing it. Message thread, except amountChanged, which any thread may call.
*/
class MatchControl : private juce::Timer
{
public:
    MatchControl (juce::AudioProcessorValueTreeState& parameters, quarel::MatchAnalyser& analyser);
    ~MatchControl() override;

    /** Drops any result still to come, stops a file being read and waits (at most about 5 s) for a running match to end. */
    void shutdown();

    /** True when a reference (loaded or captured) and a captured source both hold a frame. */
    bool canMatch();

    /** Starts a match of channel 0 (A) or 1 (B) on its own thread, unless one runs already. */
    void matchAsync (int channel);

    bool isBusy() const noexcept { return shared->busy.load(); }
    /** Busy, or a result or a re-run for a new amount is still to come. */
    bool isPending() const noexcept
    {
        return isBusy() || matchesInFlight > 0 || rerunWanted || (shared->amountDirty.load() && lastMatchedChannel.load() >= 0);
    }

    /** Restores the values from before the first match on the matched channel; false without one. */
    bool undoMatch();
    bool hasSnapshot() const noexcept { return preMatchSnapshot.has_value(); }
    int getLastMatchedChannel() const noexcept { return lastMatchedChannel.load(); }

    /** The match amount moved: the last match runs again with it. Any thread: allocates and locks nothing. */
    void amountChanged() noexcept;

    /** Writes a result to channel c, taking the snapshot first when it is the channel's first match. */
    void applyMatch (const quarel::MatchSetting& setting, int channel);

    /** Learns the reference from audio; returns its frame count. Audio shorter than one analysis
        frame, or silent, is no reference and leaves the current one in place (returns 0). */
    int setReferenceFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Makes a spectrum learnt elsewhere (MatchAnalyser::learnBuffer of frames frames) the reference. Under one
        frame, or silent, it is refused with a reason naming fileName, and the current reference stays. Message thread. */
    juce::Result installReference (std::vector<double> spectrum, int frames, double sampleRate, const juce::String& fileName);

    /** Reads an audio file (at most ten minutes) and learns the reference from it, on the calling thread. */
    juce::Result setReferenceFromFile (const juce::File& file);

    /** Reads a dropped file on a thread of its own and makes it the reference, or refuses it. A refusal is
        logged and kept until a window takes it to show. Files dropped one after another are read side by side:
        a file learnt replaces the reference and stops the reading of every file dropped before it, so a later
        file that is refused leaves an earlier one to land, or to be refused in turn. */
    void learnReferenceFile (const juce::File& file);
    bool isReadingReferenceFile() const noexcept { return ! readings.empty(); }
    /** The name of the file dropped last of those being read, without its extension; empty when none is. */
    juce::String getReadingName() const;
    /** Why the dropped files refused since the last call were refused, one sentence a line in the order they
        were refused, handed out once; empty when nothing waits to be shown. */
    juce::String takeRefusal();
    /** Gives back what takeRefusal handed out and nobody read (its message closed with its window): it waits again,
        to be shown before any refusal made since. */
    void giveBackRefusal (const juce::String& unread);
    /** Sends a change message once a dropped file has been learnt or refused. */
    juce::ChangeBroadcaster referenceChanges;

    bool hasLoadedReference() const noexcept { return ! loadedReference.empty(); }

    /** The name of the file the loaded reference was learnt from, without its extension; empty for audio given
        directly. It lives as long as the reference, whichever editor comes and goes. Message thread. */
    juce::String getReferenceName() const;
    /** Counts the references installed, so that a screen can tell a new one of the same kind. */
    int getReferenceRevision() const noexcept { return referenceRevision; }

    /** The reference the next match uses, read at the capture's bins; returns its frame count
        (1 for a loaded reference), 0 when there is none. */
    int referenceSpectrum (std::vector<double>& out);

private:
    // Shared with the match thread and pending results; outlives the processor.
    struct Shared
    {
        std::atomic<bool> alive { true };
        std::atomic<bool> busy { false };
        std::atomic<bool> amountDirty { false };
    };

    struct Snapshot
    {
        int channel = 0;
        std::vector<std::pair<juce::String, float>> entries;
    };

    void timerCallback() override;
    void finishReferenceFile (int number, ReferenceFileJob::Outcome outcome);
    static juce::String nameWithoutExtension (const juce::String& fileName);
    void receiveResult (const quarel::MatchSetting& setting, int channel, int gen);
    void takeMatchSnapshot (int channel);
    void setPlainValue (const juce::String& parameterID, float value);
    static void runMatch (std::shared_ptr<Shared> state, MatchControl* control, int channel, int gen,
                          const std::vector<double>& reference, const std::vector<double>& source,
                          double sampleRate, double amount);

    juce::AudioProcessorValueTreeState& parameters;
    quarel::MatchAnalyser& analyser;
    std::atomic<float>* matchAmountRaw = nullptr;
    std::atomic<float>* trueGainRaw = nullptr;

    std::vector<double> loadedReference;
    double loadedReferenceRate = 0.0;
    juce::String loadedReferenceFile;
    int referenceRevision = 0;
    struct Reading
    {
        int number;             // in the order of the drops
        juce::File file;
        std::unique_ptr<ReferenceFileJob> job;
    };
    std::vector<Reading> readings;      // dropped files not yet learnt or refused, in the order of the drops
    int dropCount = 0;
    juce::StringArray refusals;         // not yet shown
    std::optional<Snapshot> preMatchSnapshot;
    std::atomic<int> lastMatchedChannel { -1 };
    int generation = 0;         // raised by undo, so that a result still on its way is dropped
    int matchesInFlight = 0;    // launched and not yet received on the message thread
    bool rerunWanted = false;   // the amount moved while a match was on its way
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    JUCE_DECLARE_NON_COPYABLE (MatchControl)
};
