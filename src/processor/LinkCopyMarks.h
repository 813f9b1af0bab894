#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

/**
    Leaving Link, channel B becomes a copy of channel A, except for the channel B controls the host
    set with the switch or after it: those keep the host's value.

    The host's values for one process call reach the plug-in before or during that call (a VST3 host's
    parameter queue, a CLAP host's events), in an order of the host's choosing, so the switch and
    channel B's values of one call must count as sent together. Time is therefore counted in moments:
    a moment ends with each of the host's process calls, and whatever the host sets while nothing
    plays shares one moment. A channel B control set in the switch's moment or later is the host's.
    A switch made with a gesture (the plug-in's own panel, a learnt MIDI controller) starts a moment of
    its own: it is the user's, and only what the host sends after it is kept.

    The plug-in's own writes (the copy itself, a state applied as a whole) mark nothing. A value the
    host sends that equals the control's current one never reaches the plug-in as a change (either
    format), so it is not marked. Everything here is lock-free, for the audio thread.
*/
class LinkCopyMarks : private juce::AudioProcessorParameter::Listener
{
public:
    /** Channel B's twenty band controls (band by band, kind by kind), then its high-pass and low-pass filters. */
    static constexpr int count = 22;
    static constexpr int hpfIndex = 20;
    static constexpr int lpfIndex = 21;

    /** The ID of control index (0 to count - 1) of channel 0 (A) or 1 (B). */
    static juce::String idOf (int channel, int index);

    /** isOwnChange tells, on the thread of a change, whether the plug-in itself makes it. */
    LinkCopyMarks (juce::AudioProcessorValueTreeState& parameters, std::function<bool()> isOwnChange);
    ~LinkCopyMarks() override;

    /** The end of one of the host's process calls (however many blocks the wrapper made of it). */
    void hostCallDone() noexcept { moment.fetch_add (1); }

    /** A change away from Link that asks for the copy: from here on, marks count from its moment. */
    void noteSwitch() noexcept;

    /** Whether the host has finished the process call after the switch's own, which may carry channel B's values too. */
    bool nextHostCallDone() const noexcept { return moment.load() >= switchAt.load() + 2; }

    /** Whether the host set channel B's control index with the last switch or after it. */
    bool hostSet (int index) const noexcept { return setAt[(size_t) index].load() >= switchAt.load(); }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    std::vector<juce::AudioProcessorParameter*> watched; // channel B's controls, then the channel mode
    std::vector<int> indexOf;                            // by processor parameter index: control index, or -1
    int modeIndex = -1;
    std::function<bool()> isOwnChange;

    std::atomic<std::uint64_t> moment { 1 };
    std::atomic<std::uint64_t> switchAt { std::numeric_limits<std::uint64_t>::max() }; // no switch yet
    std::array<std::atomic<std::uint64_t>, count> setAt {}; // 0: never set
    std::atomic<int> modeGestures { 0 };

    JUCE_DECLARE_NON_COPYABLE (LinkCopyMarks)
};
