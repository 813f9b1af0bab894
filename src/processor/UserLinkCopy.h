#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/**
    Leaving Link with the plug-in's own controls (a gesture on the channel mode: the panel's CHANNEL keys,
    a learnt MIDI controller) starts channel B as a copy of channel A, made at once on the message thread
    when the gesture ends. A switch the host makes (automation, a render's first values, a project restored
    by its parameters, the host's own controls) copies nothing: channel B keeps what the host and the user
    set for it, so every render of a host's sequence is the same.

    From the gesture's start until the copy is made, the audio plays channel A's values for channel B, so
    that the switch is heard as one step however the copy meets the audio thread.
*/
class UserLinkCopy : private juce::AudioProcessorListener
{
public:
    /** Channel B's twenty band controls (band by band, kind by kind), then its high-pass and low-pass filters. */
    static constexpr int count = 22;
    static constexpr int hpfIndex = 20;
    static constexpr int lpfIndex = 21;

    /** The ID of control index (0 to count - 1) of channel 0 (A) or 1 (B). */
    static juce::String idOf (int channel, int index);

    /** applyingState tells whether the plug-in applies a whole state now (a preset, A/B, undo, a restore). */
    UserLinkCopy (juce::AudioProcessorValueTreeState& parameters, std::function<bool()> applyingState);
    ~UserLinkCopy() override;

    /** From the channel mode's change, on the thread that made it (the host's automation thread too). */
    void modeChanged (int oldMode, int newMode) noexcept;

    /** Audio thread: channel B plays channel A's values, while the user's switch away from Link waits for its copy. */
    bool channelBPlaysA() const noexcept { return bPlaysA.load (std::memory_order_acquire); }

    /**
        Returns once a copy running on another thread has set its last parameter or seen applyingState;
        a state applied as a whole calls it after raising that, so that what it sets stays. Any thread
        but the audio thread; it takes no lock.
    */
    void waitForRunningCopy() const noexcept;

private:
    // Gestures reach the processor's listeners without a lock held, so the copy may set parameters there.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void copyChannelAToB();

    juce::AudioProcessorValueTreeState& parameters;
    juce::RangedAudioParameter* mode = nullptr;
    std::function<bool()> applyingState;

    // The thread of the open gesture on the channel mode; only the plug-in's own code makes gestures.
    std::atomic<juce::Thread::ThreadID> gestureThread { nullptr };
    std::atomic<bool> leftLinkInGesture { false };
    std::atomic<bool> bPlaysA { false };
    std::atomic<juce::Thread::ThreadID> copyThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (UserLinkCopy)
};
