#pragma once

#include <juce_dsp/juce_dsp.h>
#include "dsp/network/BandNetwork.h"
#include "SubBlockRamp.h"
#include "EngineSettings.h"
#include "dsp/stages/AutoGain.h"
#include "dsp/stages/DryDelay.h"
#include "dsp/stages/HalfBandOversampler.h"
#include "dsp/linear/LinearPhasePath.h"
#include "dsp/stages/ListenStage.h"
#include "dsp/stages/SaturationStages.h"
#include "dsp/stages/SoloFilter.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace quarel
{
/**
    The DSP engine. Runs the EQ at the design rate (twice the host rate below 88 kHz) and keeps
    the latency the processor reports to the host.

    Settings are applied once per 64-sample sub-block. Sub-blocks are laid on the host's sample
    timeline, not on its blocks: a sub-block may span several host blocks, so the output and the
    length of every ramp do not depend on how the host cuts the audio into blocks.
*/
class Engine
{
public:
    static constexpr int subBlockSize = 64;

    Engine();
    ~Engine();

    /**
        Allocates everything process needs. With the settings the first block will bring, the
        oversampling and phase choices are taken at once (a linear-phase kernel is built here), so
        that getLatency is already the latency of the audio that follows. restartForLatency: this is
        the host's restart to take a new latency, which cut the audio where it stood; the output then
        starts silent and fades in once it plays, as after a switch.
    */
    void prepare (double sampleRate, int maximumBlockSize, const EngineSettings* initial = nullptr, bool restartForLatency = false);
    void process (juce::AudioBuffer<float>& buffer, int numOutputChannels, const EngineSettings& settings);
    /** Delays the buffer by the current latency, continuing the dry delay of process. */
    void processBypassed (juce::AudioBuffer<float>& buffer, int numOutputChannels);

    /** Offline rendering: the linear-phase path may wait for its kernels, so that every render is the same. */
    void setNonRealtime (bool isNonRealtime) noexcept { linearPath.setWaitForKernels (isNonRealtime); }

    /**
        The settings were replaced as a whole (a preset, a program or A/B behind a fade, a host's state at
        once): call before the first block that brings them.
    */
    void noteSettingsReplaced() noexcept { linearPath.noteSettingsReplaced(); }

    /**
        Whether the audio plays the last block's settings: the oversampling and phase they ask for,
        and in linear phase a kernel built since they were last replaced (or linear phase selected),
        not necessarily for their newest values while a setting moves. A state change behind a fade
        stays silent until this holds.
    */
    bool playsSettingsInForce() const noexcept { return settingsInForce; }

    /**
        Whether a change of latency keeps the output silent until the host restarts the engine (prepare
        again), for at most restartWaitSeconds. A host that restarts for a new latency cuts the audio
        wherever it stands and starts it again from nothing: held silent before and faded in after, the
        restart is heard as a switch is. Set before each block; off, a latency change is only faded.
    */
    void setHoldForRestart (bool hold) noexcept { holdForRestart = hold; }
    static constexpr double restartWaitSeconds = 0.5;
    /** A latency change is held silent for the host's restart now. */
    bool isAwaitingRestart() const noexcept { return restartAwaitedUntil > subBlockStart; }
    /**
        Holds the output silent for another restart, as a latency change does, for at most
        restartWaitSeconds: call after prepare, for a host that is still to restart for a latency the
        plug-in reported before (or in) this prepare. A wait that runs out shows nothing of the host.
    */
    void awaitRestart() noexcept;
    /** The output plays at full gain: no switch fade, no wait for a restart, no fade-in after one. */
    bool isOutputOpen() const noexcept
    {
        return switchFade.getCurrentValue() >= 1.0f && bypassFade.getCurrentValue() >= 1.0f && ! isAwaitingRestart();
    }
    /** True once after a wait for a restart ran out with no restart: the host went on without one. */
    bool takeRestartWaitRanOut() noexcept { return std::exchange (restartWaitRanOut, false); }
    /** The latency changed since prepare, at most this long ago (host time): a prepare now may answer it. */
    bool latencyChangedWithin (double seconds) const noexcept
    {
        return latencyChangedAt != noLatencyChange && (double) (subBlockStart - latencyChangedAt) <= seconds * hostRate;
    }

    /** Linear-phase kernels built and loaded since construction or prepare (for measurements). */
    int getKernelsBuilt() const noexcept { return linearPath.getKernelsBuilt(); }
    int getKernelsLoaded() const noexcept { return linearPath.getKernelsLoaded(); }
    /** Audio thread: the linear-phase path's events since the last call (LinearPhaseEvents bits; for measurements). */
    std::uint32_t takeLinearPhaseEvents() noexcept { return linearPath.takeEvents(); }

    int getLatency() const noexcept { return latency; }
    int getFirDelay() const noexcept { return firDelay; }
    int getDesignFactor() const noexcept { return designFactor; }
    double getDesignRate() const noexcept { return designRate; }
    double getHostRate() const noexcept { return hostRate; }
    const std::array<int, 3>& getLatencyTable() const noexcept { return latencyTable; }

private:
    void processUpToMaximum (juce::AudioBuffer<float>& buffer, int n, const EngineSettings& settings);
    void beginSubBlock (const EngineSettings& settings, int n);
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int length, int n);
    void processEqBlock (juce::dsp::AudioBlock<float>& eqBlock, int n, SubBlockRamp ramp);
    void requestKernel (const EngineSettings& settings);
    bool listenModeIsMidSide (int n) noexcept;
    void noteSettingsInForce (const EngineSettings& settings) noexcept;
    void processLinear (juce::dsp::AudioBlock<float>& work, int n, SubBlockRamp ramp) noexcept;
    int latencyFor (int os) const noexcept;
    void fillWorkBuffer (const juce::dsp::AudioBlock<float>& eqBlock, int n, int numSamples);
    void mixIntoEqBlock (juce::dsp::AudioBlock<float>& eqBlock, int n, SubBlockRamp ramp);
    void mixAtHostRate (juce::AudioBuffer<float>& buffer, int start, int length, int n);
    /** out = mix x (wet - dry) + w x dry, the mix and w (the dry side's weight) ramped over the sub-block. */
    void mix (float* out, const float* wet, const float* dry, int numSamples, SubBlockRamp ramp) const noexcept;
    bool mixIsPlainCopy() const noexcept;
    void runNaturalPath (int numSamples, int n, SubBlockRamp ramp) noexcept;
    void keepNaturalPathCurrent (int numSamples, int n, SubBlockRamp ramp) noexcept;
    void fadeEqPath (int numSamples, int n, SubBlockRamp ramp) noexcept;
    void fadeLanes (int numSamples, SubBlockRamp ramp) noexcept;
    void fadeDryCopy (int numSamples, int n, SubBlockRamp ramp) noexcept;
    bool pathFading() const noexcept { return pathFade < 1.0 || pathFadeAtStart < 1.0; }
    double pathGain (SubBlockRamp ramp, int i) const noexcept;
    bool eqInSteady() const noexcept;
    bool mustProcessSubBlock() const noexcept;
    bool canSkipSubBlock() const noexcept;
    void moveMixAndEqIn() noexcept;
    void applyOutputStage (juce::AudioBuffer<float>& buffer, int start, int length, int n) noexcept;

    // Per-sub-block settings of the band network and of the frame's own ramps.
    void updateBands (const EngineSettings& settings, int n);
    void updateSoloFilter (int band, int n) noexcept;
    /** The soloed band's state on each lane's channel, or with twin on the other channel. */
    void soloTunings (int band, bool linked, SoloFilter::Tuning (&tunings)[2], bool twin = false) const noexcept;
    /** The tunings of the band a solo voice follows, in its routing; false when it follows none. */
    bool soloVoiceTunings (int voice, SoloFilter::Tuning (&tunings)[2], bool twin = false) const noexcept;
    bool soloWaitsForKernel (bool reshape) noexcept;

    // Drive and iron around the EQ, and the oversampling and phase-mode switch behind a fade.
    void updateDrive (const EngineSettings& settings, bool first);
    void switchOversamplingOrPhase (int os, bool linear, bool first);
    void clearNaturalPathStates() noexcept;
    void processSaturation (int numSamples, int n, bool isDrive);
    bool stagesNeedProcessing() const noexcept;
    void applyAutoGain (juce::AudioBuffer<float>& buffer, int start, int length, int n);
    void applyListen (juce::AudioBuffer<float>& buffer, int start, int length, int n);

    double hostRate = 48000.0;
    double designRate = 96000.0;
    int designFactor = 1;
    int latency = 0;
    std::array<int, 3> latencyTable { 0, 0, 0 };
    int firLength = 16384;
    int firDelay = 8192;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> delayedDry;  // dryBuffer delayed by the latency
    juce::AudioBuffer<float> fadedDry;    // a piece of it, faded with the EQ's output across a phase switch
    juce::AudioBuffer<float> workBuffer;
    DryDelay dryDelay;
    std::unique_ptr<HalfBandOversampler> eqOversampler;

    BandNetwork network;
    std::array<Lanes, subBlockSize * 2> laneInputs, laneOutputs;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> levelGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMix;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> switchFade;
    double pathFade = 1.0, pathFadeAtStart = 1.0; // the switch fade on the EQ's output, per sub-block
    double pathFadeStep = 0.0;
    bool phaseSwitchPending = false; // the switch fade runs for a change of phase alone
    double mixCurrent = 1.0, mixTarget = 1.0;
    double eqInCurrent = 1.0, eqInTarget = 1.0;
    double mixStep = 0.0;
    bool delta = false;
    // The dry side's weight in the mix: DELTA fades it out and back in over the MIX ramp's 20 ms.
    double dryCurrent = 1.0, dryAtStart = 1.0;

    bool primed = false;
    bool driveUpdated = false;

    SaturationStages saturation;
    LinearPhasePath linearPath;
    bool midSide = false;

    AutoGain autoGain;
    AutoGain::Settings autoGainSettings;
    ListenStage listen;
    ListenStage::Settings listenSettings;
    bool listenMidSide = false; // the channel mode LISTEN names its sides by: mid and side
    SoloFilter soloFilter;
    bool soloOn = false;  // the solo filter runs in this sub-block
    // In linear phase, the request whose kernel a new shape or routing of the solo filter waits for.
    static constexpr int noReshapeWaiting = -1;
    int soloReshapeSerial = noReshapeWaiting;

    // The sub-block in progress: how far into it the host timeline is, and what its start decided.
    int subBlockPosition = 0;
    std::int64_t subBlockStart = 0; // host samples from prepare to the start of the sub-block in progress
    bool settingsInForce = true;
    std::int64_t newChainFilledAt = 0; // an oversampling switch stays silent until here (host samples)
    bool newChainFilling() const noexcept { return subBlockStart < newChainFilledAt; }
    /** The output stays silent: linear phase or a new chain not yet playing, a restart awaited, or the dry
        side (of MIX and DELTA) still on its way to the new latency. */
    bool holdsSilence() const noexcept
    {
        return linearPath.isHolding() || newChainFilling() || isAwaitingRestart() || dryDelay.isCrossfading();
    }
    /** mayHold: the output may wait silent for the host's restart (off for a first start's first sub-block). */
    void noteLatencyChange (bool mayHold) noexcept;
    void endRestartWaitWhenDue() noexcept;
    bool holdForRestart = false;
    // Until this host sample a latency change waits for the host's restart; the next prepare is that restart.
    static constexpr std::int64_t noRestartAwaited = std::numeric_limits<std::int64_t>::min();
    std::int64_t restartAwaitedUntil = noRestartAwaited;
    bool restartWaitRanOut = false;
    bool restartWaitShowsHost = false; // the wait is for a latency change the host heard of while playing
    // Where the latency last changed since prepare (host samples).
    static constexpr std::int64_t noLatencyChange = std::numeric_limits<std::int64_t>::min();
    std::int64_t latencyChangedAt = noLatencyChange;
    // The bypassed output's own fade: where the host may restart for a new latency, it goes silent with the
    // processed output, as the restart would cut it; elsewhere it crosses to the new delay without a gap.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassFade;
    bool fadingInAfterRestart = false;
    bool bypassFollowsSwitchFade() const noexcept { return holdForRestart || fadingInAfterRestart; }
    void moveBypassFade() noexcept;
    double mixAtStart = 1.0;
    double eqInAtStart = 1.0;
    bool subBlockSkipped = true;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
}
