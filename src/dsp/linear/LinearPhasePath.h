#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BuildDebounce.h"
#include "FirBuilder.h"
#include "FirRequest.h"
#include "LinearPhaseEvents.h"
#include "PartitionedConvolution.h"

#include <array>
#include <cstdint>

namespace quarel
{
/**
    The EQ as a linear-phase FIR: one convolution with two kernel slots on a shared input history,
    one kernel playing and one loading and warming up on the live signal, and a crossfade between
    them. Nothing else is delayed here: the engine takes the dry side of MIX and DELTA from its input
    delayed by the latency, and EQ OUT is a flat kernel of its own.

    Each kernel runs in the lane routing it was requested for (mid/side halves or left and right),
    so that a routing change, like any other, reaches the audio only through a warmed-up kernel
    and a crossfade.

    Per sub-block the engine calls beginSubBlock, then for every piece of the sub-block feed and,
    while the path is active, process. The path becomes active only through setActive, which the
    engine calls behind its switch fade when canEngage allows it.

    Every change of the request gets a serial number, and every kernel carries the serial of the
    request it was built for, so that the path knows whether the kernel playing was built since
    linear phase was selected or the settings were replaced: linear phase engages, and a state
    change fades in, only on such a kernel.
*/
class LinearPhasePath
{
public:
    struct Setup
    {
        double hostRate = 48000.0;
        double designRate = 96000.0;
        int designFactor = 1;
        int firLength = 16384;
        int subBlockSamples = 64;           // one sub-block at the design rate
        std::array<int, 3> latencyTable {}; // host samples per oversampling choice, natural phase
        double fadeStep = 0.0;              // kernel crossfade progress per sub-block
    };

    LinearPhasePath();
    ~LinearPhasePath();

    /**
        Measures the oversampling chains, restarts the builder and readies the convolution
        with no kernel. With firstRequest its kernel is built and installed here, and the path is
        active on return, so the latency reported after preparing is the latency the audio has.
        Offline, the first sub-block's request decides the kernel the path starts with (see
        beginSubBlock): a host may hand a setting over before it prepares or with its first block.
    */
    void prepare (const Setup& setup, const FirRequest* firstRequest = nullptr);

    /**
        Start of a sub-block: request holds the settings' request while linear phase is selected,
        else null. Publishes a changed request, moves a finished kernel into the idle slot, and
        moves a warmed kernel in.
    */
    void beginSubBlock (const FirRequest* request, std::int64_t position) noexcept;

    /**
        Offline (the host renders faster than real time), the audio thread may wait: every kernel is
        then taken at the first sub-block that can take it after its request was sent, so that every
        render plays each change at the same position. In real time it never waits.
    */
    void setWaitForKernels (bool shouldWait) noexcept { waitForKernels = shouldWait; }

    /**
        The chain in front of the FIR changed (oversampling, behind the engine's silent switch fade):
        the kernel playing was built and warmed for the old chain. The path holds (the engine keeps
        the output silent) until a kernel of a request made after this call has warmed up on the new
        chain's signal alone, then swaps it in without a crossfade; after a second of audio without
        such a kernel it gives up and plays the one it has.
    */
    void holdForNewChain() noexcept;
    bool isHolding() const noexcept { return holding; }

    /**
        The settings changed as a whole (a preset, a program, A/B, a host's state): from the next request
        on, only a kernel built for it or a later one plays the settings in force.
    */
    void noteSettingsReplaced() noexcept { settingsReplaced = true; }

    /**
        Whether the kernel playing was built for a request made since linear phase was last selected
        or the settings were last replaced (and nothing holds). While a setting moves, the newest
        request is always younger than the kernel playing; this one is not.
    */
    bool playsSettingsInForce() const noexcept { return ! holding && playingSerial >= wantedSerial; }

    /** The feeding step of one piece (four work channels at the design rate), before the EQ. */
    void feed (const juce::dsp::AudioBlock<float>& work, int n) noexcept;

    /**
        The FIR on work channels 0 and 1 of one piece while active, with the kernel crossfade; the
        lanes come out as mid and side halves when midSide, else as left and right, whatever the
        routing of the kernels playing. A crossfade between routings is made for the side LISTEN
        plays (see ListenStage::crossfadeHeardAlike). offset and length place the piece in its sub-block.
    */
    void process (juce::dsp::AudioBlock<float>& work, int n, bool midSide, int listen, int offset, int length) noexcept;
    /** Whether the kernel the output plays, or crossfades to, runs in mid and side halves. */
    bool soundsMidSide (int n) const noexcept { return runsMidSide (crossfading ? 1 - convIndex : convIndex, n); }

    /** The serial of the newest request; a kernel built for it or a later one carries one as high. */
    int getRequestSerial() const noexcept { return requestSerial; }
    /** Whether a kernel built for the request of this serial, or a later one, plays or fades in now. */
    bool soundsRequest (int serial) const noexcept
    {
        return ! holding && (playingSerial >= serial || (crossfading && incomingSerial >= serial));
    }

    /** Whether switching to linear phase now would play a warm kernel on current history. */
    bool canEngage() const noexcept;
    void setActive (bool shouldBeActive) noexcept;
    bool isActive() const noexcept { return active; }
    bool isRequested() const noexcept { return requested; }

    /** Kernels the builder has built, and those taken into a convolution (for measurements). */
    int getKernelsBuilt() const noexcept { return builder.getKernelsBuilt(); }
    int getKernelsLoaded() const noexcept { return kernelsLoaded; }

    /** The FIR delay in design-rate samples. */
    int getFirDelay() const noexcept { return setup.firLength / 2; }
    int getFirLength() const noexcept { return setup.firLength; }
    bool isWarmingUp() const noexcept { return warmingUp; }
    bool isCrossfading() const noexcept { return crossfading; }

    /** Audio thread: the events since the last call (LinearPhaseEvents bits; for measurements). */
    std::uint32_t takeEvents() noexcept { return events.take(); }

private:
    void noteRequest (const FirRequest& request, std::int64_t position) noexcept;
    void startWithFirstBlocksKernel (const FirRequest& request) noexcept;
    void startWanting() noexcept;
    bool mayReplaceWarmingKernel() const noexcept;
    bool settingsKeepMoving() const noexcept;
    void sendRequest() noexcept;
    void takeKernel() noexcept;
    /** Takes a waiting kernel and loads it, unless its serial is below oldestWanted; false when none waited. */
    bool takeFromBuilder (int oldestWanted) noexcept;
    void finishWarmUp() noexcept;
    void swapEngines() noexcept;
    void pushPiece (const float* left, const float* right, int numSamples, int n) noexcept;
    bool runsMidSide (int k, int n) const noexcept { return convolution.isMidSide (k) && n == 2; }
    static void convertLanes (float* a, float* b, int numSamples, bool fromMidSide, bool toMidSide) noexcept;
    double kernelFadeAt (int i, int offset, int length) const noexcept;
    void crossfadeLanes (float* ch0, float* ch1, int numSamples, int offset, int length) noexcept;
    void crossfadeRoutingsHeardAlike (float* ch0, float* ch1, int numSamples, int listen, bool fromMidSide, bool toMidSide,
                                      bool lanesMidSide, int offset, int length) noexcept;
    int warmUpSamples() const noexcept { return setup.firLength + 2 * setup.subBlockSamples; }

    Setup setup;
    FirBuilder builder;
    PartitionedConvolution convolution;
    int convIndex = 0;          // the playing kernel's slot

    bool warmingUp = false;
    int warmCount = 0;
    bool crossfading = false;
    double kernelFade = 1.0;
    double fadeFrom = 1.0;

    bool active = false;
    bool requested = false;
    bool firReady = false;
    int freshSamples = 0;        // consecutive samples fed while requested and not active

    FirRequest lastRequest;
    bool hasLastRequest = false;
    BuildDebounce debounce;
    int requestSerial = 0;      // the last request's
    int sentSerial = 0;         // the last request sent to the builder
    int playingSerial = 0;      // the request of the kernel playing (slot convIndex)
    int incomingSerial = 0;     // the request of the kernel loading, warming or fading in
    int takenSerial = 0;        // the request of the last kernel taken from the builder
    int holdAfterSerial = 0;    // while holding: kernels of this request or older are for the old chain
    int wantedSerial = 0;       // the oldest request whose kernel plays the settings in force
    bool settingsReplaced = false;
    // Selecting linear phase engages it within this time, on a kernel built since, while the settings keep
    // moving: a change less than movingWithinSeconds before.
    static constexpr double engageWithinSeconds = 0.32;
    static constexpr double movingWithinSeconds = 0.15;
    std::int64_t selectedAt = 0;    // audio position where linear phase was last selected
    bool holding = false;
    static constexpr double maxHoldSeconds = 1.0;
    std::int64_t holdStart = 0;     // audio position where the hold began
    std::int64_t lastPosition = 0;  // of the last sub-block begun
    bool waitForKernels = false;
    bool startedInPrepare = false; // the kernel playing was built in prepare and no sub-block has begun
    int kernelsLoaded = 0;
    LinearPhaseEvents events;

    juce::AudioBuffer<float> incoming; // the taps of the kernel loading, from the builder
    bool incomingMidSide = false;
    juce::AudioBuffer<float> warmBuffer, inputCopy;

    JUCE_DECLARE_NON_COPYABLE (LinearPhasePath)
};
}
