#include "Engine.h"

#include <cmath>

namespace quarel
{
namespace
{
    constexpr double rampSeconds = 0.02;
    constexpr double switchFadeSeconds = 0.005;

    int roundHalfEven (double value) { return (int) std::nearbyint (value); }

    double moveToward (double current, double target, double maxStep) noexcept
    {
        if (current < target)
            return std::min (current + maxStep, target);
        if (current > target)
            return std::max (current - maxStep, target);
        return current;
    }
}

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::prepare (double sampleRate, int maximumBlockSize, const EngineSettings* initial, bool restartForLatency)
{
    const int maxBlock = juce::jmax (1, maximumBlockSize);
    hostRate = sampleRate;
    designRate = hostRate < 88000.0 ? 2.0 * hostRate : hostRate;
    designFactor = designRate > 1.5 * hostRate ? 2 : 1;

    eqOversampler.reset();
    double eqLatency = 0.0;
    if (designFactor == 2)
    {
        eqOversampler = std::make_unique<HalfBandOversampler> (2, 1, maxBlock);
        eqLatency = (double) eqOversampler->getLatencyInSamples();
    }

    const int workSize = subBlockSize * designFactor;

    // Drive and iron add their own oversamplers' latency to the 2x and 4x entries.
    saturation.prepare (hostRate, designRate, workSize, subBlockSize);
    latencyTable[0] = roundHalfEven (eqLatency);
    for (int k = 1; k < 3; ++k)
        latencyTable[(size_t) k] = roundHalfEven ((double) (saturation.getLatency (k) / (float) designFactor) + eqLatency);
    workBuffer.setSize (4, workSize);
    workBuffer.clear();
    firLength = designRate > 100000.0 ? 32768 : 16384;
    firDelay = firLength / 2;

    const int initialOs = initial != nullptr ? juce::jlimit (0, 2, (int) initial->os) : 0;
    saturation.switchOversampling (initialOs);
    const bool startLinear = initial != nullptr && initial->linearPhase;
    const auto firstRequest = startLinear ? FirRequest::fromSettings (*initial, initialOs) : FirRequest {};
    const LinearPhasePath::Setup linearSetup { hostRate, designRate, designFactor, firLength, workSize, latencyTable,
                                               ((double) subBlockSize / hostRate) / rampSeconds };
    linearPath.prepare (linearSetup, startLinear ? &firstRequest : nullptr);

    latency = latencyFor (initialOs);
    dryDelay.prepare (latencyTable[2] + firDelay / designFactor, (int) (switchFadeSeconds * hostRate), latency);
    midSide = false;

    primed = false;
    driveUpdated = false;
    mixStep = ((double) subBlockSize / hostRate) / rampSeconds;
    pathFadeStep = ((double) subBlockSize / hostRate) / switchFadeSeconds;
    pathFade = pathFadeAtStart = 1.0;
    phaseSwitchPending = false;
    mixCurrent = mixTarget = 1.0;
    eqInCurrent = eqInTarget = 1.0;
    dryCurrent = dryAtStart = 1.0;
    delta = false;

    levelGain.reset (hostRate, rampSeconds);
    levelGain.setCurrentAndTargetValue (levelGain.getTargetValue());
    bypassMix.reset (hostRate, rampSeconds);
    bypassMix.setCurrentAndTargetValue (bypassMix.getTargetValue());
    switchFade.reset (hostRate, switchFadeSeconds);
    switchFade.setCurrentAndTargetValue (1.0f);
    bypassFade.reset (hostRate, switchFadeSeconds);
    bypassFade.setCurrentAndTargetValue (1.0f);

    soloFilter.prepare (designRate);
    soloReshapeSerial = noReshapeWaiting;
    listen.prepare (hostRate);
    autoGain.prepare (hostRate);

    dryBuffer.setSize (2, maxBlock);
    dryBuffer.clear();
    delayedDry.setSize (2, maxBlock);
    delayedDry.clear();
    fadedDry.setSize (2, maxBlock);

    network.prepare (designRate, hostRate);

    subBlockPosition = 0;
    subBlockStart = -subBlockSize;
    newChainFilledAt = 0;
    if (restartForLatency)
    {
        // Start silent, as a new chain does, and fade in once it plays.
        newChainFilledAt = latency + subBlockSize;
        switchFade.setCurrentAndTargetValue (0.0f);
        bypassFade.setCurrentAndTargetValue (0.0f);
        fadingInAfterRestart = true;
    }
    restartAwaitedUntil = noRestartAwaited;
    latencyChangedAt = noLatencyChange;
    restartWaitRanOut = false;
    subBlockSkipped = true;
    settingsInForce = true;
}

void Engine::process (juce::AudioBuffer<float>& buffer, int numOutputChannels, const EngineSettings& settings)
{
    const int numSamples = buffer.getNumSamples();
    const int n = juce::jmin (numOutputChannels, 2, buffer.getNumChannels());
    if (numSamples <= 0 || n <= 0)
        return;

    const int maxBlock = dryBuffer.getNumSamples();
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        const int length = juce::jmin (maxBlock, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), n, start, length);
        processUpToMaximum (piece, n, settings);
    }
}

void Engine::processUpToMaximum (juce::AudioBuffer<float>& buffer, int n, const EngineSettings& settings)
{
    const int numSamples = buffer.getNumSamples();
    for (int c = 0; c < n; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    for (int start = 0; start < numSamples;)
    {
        if (subBlockPosition == 0)
            beginSubBlock (settings, n);

        const int length = juce::jmin (subBlockSize - subBlockPosition, numSamples - start);
        processPiece (buffer, start, length, n);
        subBlockPosition = (subBlockPosition + length) % subBlockSize;
        start += length;
    }
}

void Engine::beginSubBlock (const EngineSettings& settings, int n)
{
    subBlockStart += subBlockSize;
    endRestartWaitWhenDue();
    levelGain.setTargetValue (std::pow (10.0f, 0.05f * settings.levelDb));
    bypassMix.setTargetValue (settings.bypass ? 1.0f : 0.0f);
    if (! primed)
    {
        levelGain.setCurrentAndTargetValue (levelGain.getTargetValue());
        bypassMix.setCurrentAndTargetValue (bypassMix.getTargetValue());
    }

    updateBands (settings, n);
    mixAtStart = mixCurrent;
    eqInAtStart = eqInCurrent;
    dryAtStart = dryCurrent;
    moveMixAndEqIn();

    updateDrive (settings, ! driveUpdated);
    driveUpdated = true;
    moveBypassFade();
    // Only a phase switch fades the EQ's output: an oversampling switch restarts those oversamplers anyway.
    pathFadeAtStart = pathFade;
    if (phaseSwitchPending || pathFade < 1.0)
        pathFade = moveToward (pathFade, (double) switchFade.getTargetValue(), pathFadeStep);

    network.advanceCrossfades();
    subBlockSkipped = ! mustProcessSubBlock() && canSkipSubBlock();
    soloOn = soloFilter.advance (mixStep);

    autoGainSettings.enabled = settings.autoGain && ! delta;
    listenSettings = { settings.listen, listenModeIsMidSide (n) };
    noteSettingsInForce (settings);
}

void Engine::moveBypassFade() noexcept
{
    if (fadingInAfterRestart && switchFade.getCurrentValue() >= 1.0f)
        fadingInAfterRestart = false;
    bypassFade.setTargetValue (bypassFollowsSwitchFade() ? switchFade.getTargetValue() : 1.0f);
}

void Engine::noteSettingsInForce (const EngineSettings& settings) noexcept
{
    const bool phaseAndOversampling = settings.linearPhase == linearPath.isActive()
                                      && juce::jlimit (0, 2, (int) settings.os) == saturation.getOversamplingIndex();
    settingsInForce = phaseAndOversampling && (! linearPath.isActive() || linearPath.playsSettingsInForce());
}

void Engine::moveMixAndEqIn() noexcept
{
    mixCurrent = moveToward (mixCurrent, mixTarget, mixStep);
    eqInCurrent = moveToward (eqInCurrent, eqInTarget, mixStep);
    dryCurrent = moveToward (dryCurrent, delta ? 0.0 : 1.0, mixStep);
}

bool Engine::mustProcessSubBlock() const noexcept
{
    return mixCurrent != mixAtStart || eqInCurrent != eqInAtStart || delta || dryAtStart != 1.0 || network.isCrossfading()
           || stagesNeedProcessing() || linearPath.isActive() || linearPath.isRequested() || pathFading();
}

bool Engine::canSkipSubBlock() const noexcept
{
    return mixCurrent == 0.0 || eqInCurrent == 0.0 || ! network.hasWork();
}

void Engine::processPiece (juce::AudioBuffer<float>& buffer, int start, int length, int n)
{
    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) n, (size_t) start, (size_t) length);

    // The ring runs even at latency 0, so that a later latency change finds the recent past in it.
    const float* dry[2] = { dryBuffer.getReadPointer (0, start), dryBuffer.getReadPointer (1, start) };
    float* delayed[2] = { delayedDry.getWritePointer (0, start), delayedDry.getWritePointer (1, start) };
    dryDelay.process (dry, delayed, n, length);

    if (eqOversampler != nullptr && subBlockSkipped)
    {
        // Also for a skipped sub-block, so that the oversampler's delay never changes.
        eqOversampler->processSamplesUpAndDown (hostBlock);
    }
    else if (eqOversampler != nullptr)
    {
        auto eqBlock = eqOversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (hostBlock));
        processEqBlock (eqBlock, n, { subBlockPosition * designFactor, subBlockSize * designFactor });
        eqOversampler->processSamplesDown (hostBlock);
    }
    else if (! subBlockSkipped)
    {
        processEqBlock (hostBlock, n, { subBlockPosition, subBlockSize });
    }
    if (linearPath.isActive())
        mixAtHostRate (buffer, start, length, n);

    applyAutoGain (buffer, start, length, n);
    if (n == 2)
        applyListen (buffer, start, length, n);

    applyOutputStage (buffer, start, length, n);
}

void Engine::processEqBlock (juce::dsp::AudioBlock<float>& eqBlock, int n, SubBlockRamp ramp)
{
    const int numSamples = (int) eqBlock.getNumSamples();
    fillWorkBuffer (eqBlock, n, numSamples);

    processSaturation (numSamples, n, true);

    juce::dsp::AudioBlock<float> work (workBuffer.getArrayOfWritePointers(), (size_t) workBuffer.getNumChannels(), (size_t) numSamples);
    linearPath.feed (work, n);
    fadeDryCopy (numSamples, n, ramp);
    if (linearPath.isActive())
    {
        keepNaturalPathCurrent (numSamples, n, ramp);
        processLinear (work, n, ramp);
    }
    else if (network.hasWork() || ! eqInSteady() || soloOn)
        runNaturalPath (numSamples, n, ramp);
    else
        fadeEqPath (numSamples, n, ramp);

    processSaturation (numSamples, n, false);

    mixIntoEqBlock (eqBlock, n, ramp);
}

void Engine::processLinear (juce::dsp::AudioBlock<float>& work, int n, SubBlockRamp ramp) noexcept
{
    linearPath.process (work, n, midSide, listenSettings.listen, ramp.offset, ramp.length);
    fadeEqPath ((int) work.getNumSamples(), n, ramp);

    const int numSamples = (int) work.getNumSamples();
    const bool ms = midSide && n == 2;
    const bool solo = soloOn; // includes the last sub-block of a fade-out
    // EQ out reaches the audio through its own flat kernel; it only takes the solo out with it, as in natural phase.
    const bool eqFullyIn = eqInAtStart == 1.0 && eqInCurrent == 1.0;
    float* w[2] = { work.getChannelPointer (0), work.getChannelPointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        double x0 = w[0][i];
        double x1 = n == 2 ? (double) w[1][i] : 0.0;
        if (solo)
        {
            const Lanes x { x0, x1 };
            auto y = soloFilter.process (x, ramp.fraction (i));
            if (! eqFullyIn)
                y = x + (y - x) * Lanes::both (ramp.at (eqInAtStart, eqInCurrent, i));
            x0 = y.get (0);
            x1 = y.get (1);
        }
        if (ms)
        {
            const double mid = x0;
            x0 = mid + x1;
            x1 = mid - x1;
        }
        w[0][i] = (float) x0;
        if (n == 2)
            w[1][i] = (float) x1;
    }
}

// The EQ's output takes the switch fade of a phase switch before the solo filter, the iron's and the
// EQ's own oversamplers: their filters would ring into the fade-in on the jump from one path to the other.
void Engine::fadeEqPath (int numSamples, int n, SubBlockRamp ramp) noexcept
{
    if (! pathFading())
        return;
    for (int c = 0; c < n; ++c)
    {
        float* w = workBuffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            w[i] = (float) ((double) w[i] * pathGain (ramp, i));
    }
}

double Engine::pathGain (SubBlockRamp ramp, int i) const noexcept
{
    // Smooth at both ends: a filter after the fade (a soloed band's high-pass) turns a corner into a tick.
    const double x = ramp.at (pathFadeAtStart, pathFade, i);
    return x * x * (3.0 - 2.0 * x);
}

// The dry side of MIX and DELTA fades with the EQ's output: alone, the EQ's output would fade to the dry
// signal, and DELTA (the EQ's output less the dry signal) would play the dry signal across the switch.
void Engine::fadeDryCopy (int numSamples, int n, SubBlockRamp ramp) noexcept
{
    if (! pathFading())
        return;
    for (int c = 2; c < 2 + n; ++c)
    {
        float* w = workBuffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            w[i] = (float) ((double) w[i] * pathGain (ramp, i));
    }
}

void Engine::fadeLanes (int numSamples, SubBlockRamp ramp) noexcept
{
    if (! pathFading())
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = Lanes::both (pathGain (ramp, i));
        laneOutputs[(size_t) i] = laneOutputs[(size_t) i] * g;
        laneInputs[(size_t) i] = laneInputs[(size_t) i] * g;
    }
}

bool Engine::eqInSteady() const noexcept
{
    return eqInCurrent == 1.0 && eqInAtStart == eqInCurrent && mixAtStart == mixCurrent;
}

void Engine::keepNaturalPathCurrent (int numSamples, int n, SubBlockRamp ramp) noexcept
{
    // While linear phase plays, the band network runs on the same input with its output unused, so
    // that a switch back to natural phase resumes from current filter states, not from silence.
    if (network.hasWork())
        network.process (workBuffer.getReadPointer (0), n == 2 ? workBuffer.getReadPointer (1) : nullptr, numSamples, ramp,
                         laneInputs.data(), laneOutputs.data());
}

void Engine::runNaturalPath (int numSamples, int n, SubBlockRamp ramp) noexcept
{
    auto* left = workBuffer.getWritePointer (0);
    auto* right = workBuffer.getWritePointer (1);
    network.process (left, n == 2 ? right : nullptr, numSamples, ramp, laneInputs.data(), laneOutputs.data());
    fadeLanes (numSamples, ramp);

    const bool blendEqIn = ! eqInSteady();
    const bool lanesMidSide = network.isMidSide();
    if (n == 2 && ! soloOn && ! blendEqIn && ! lanesMidSide)
    {
        storeLanes (laneOutputs.data(), left, right, numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        Lanes l = laneOutputs[(size_t) i];
        if (soloOn)
            l = soloFilter.process (l, ramp.fraction (i));
        if (blendEqIn)
        {
            const Lanes x = laneInputs[(size_t) i];
            l = x + (l - x) * Lanes::both (ramp.at (eqInAtStart, eqInCurrent, i));
        }
        const Lanes out = BandNetwork::decode (l, lanesMidSide);
        left[i] = (float) out.get (0);
        if (n == 2)
            right[i] = (float) out.get (1);
    }
}

void Engine::fillWorkBuffer (const juce::dsp::AudioBlock<float>& eqBlock, int n, int numSamples)
{
    for (int c = 0; c < 2; ++c)
    {
        if (c < n)
        {
            const auto* source = eqBlock.getChannelPointer ((size_t) c);
            workBuffer.copyFrom (c, 0, source, numSamples);
            workBuffer.copyFrom (c + 2, 0, source, numSamples);
        }
        else
        {
            workBuffer.clear (c, 0, numSamples);
            workBuffer.clear (c + 2, 0, numSamples);
        }
    }
}

void Engine::mixIntoEqBlock (juce::dsp::AudioBlock<float>& eqBlock, int n, SubBlockRamp ramp)
{
    const int numSamples = (int) eqBlock.getNumSamples();
    // In linear phase the blend waits for the host rate (mixAtHostRate).
    const bool wetOnly = mixIsPlainCopy() || linearPath.isActive();

    for (int c = 0; c < n; ++c)
    {
        auto* out = eqBlock.getChannelPointer ((size_t) c);
        const auto* wet = workBuffer.getReadPointer (c);
        if (wetOnly)
            juce::FloatVectorOperations::copy (out, wet, numSamples);
        else
            mix (out, wet, workBuffer.getReadPointer (c + 2), numSamples, ramp);
    }
}

void Engine::mixAtHostRate (juce::AudioBuffer<float>& buffer, int start, int length, int n)
{
    // The kernel cancels the oversamplers' phase, so the processed signal is the input delayed by the
    // latency plus what the EQ and the stages do: its dry side is the input delayed at the host rate,
    // not the dry copy that went through the oversamplers.
    if (mixIsPlainCopy())
        return;
    const SubBlockRamp ramp { subBlockPosition, subBlockSize };
    for (int c = 0; c < n; ++c)
    {
        float* out = buffer.getWritePointer (c, start);
        const float* dry = delayedDry.getReadPointer (c, start);
        if (pathFading())
        {
            // The dry side fades with the EQ's output, as the dry copy does in natural phase.
            float* faded = fadedDry.getWritePointer (c);
            for (int i = 0; i < length; ++i)
                faded[i] = (float) ((double) dry[i] * pathGain (ramp, i));
            dry = faded;
        }
        mix (out, out, dry, length, ramp);
    }
}

bool Engine::mixIsPlainCopy() const noexcept
{
    return mixCurrent == mixAtStart && dryAtStart == 1.0 && dryCurrent == 1.0 && mixCurrent == 1.0;
}

void Engine::mix (float* out, const float* wet, const float* dry, int numSamples, SubBlockRamp ramp) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double g = ramp.at (mixAtStart, mixCurrent, i);
        const double d = dry[i];
        out[i] = (float) (g * ((double) wet[i] - d) + ramp.at (dryAtStart, dryCurrent, i) * d);
    }
}

void Engine::applyOutputStage (juce::AudioBuffer<float>& buffer, int start, int length, int n) noexcept
{
    const bool active = bypassMix.isSmoothing() || bypassMix.getTargetValue() > 0.0f
                        || switchFade.isSmoothing() || switchFade.getCurrentValue() < 1.0f
                        || bypassFade.isSmoothing() || bypassFade.getCurrentValue() < 1.0f;

    if (! active)
    {
        if (levelGain.isSmoothing())
        {
            for (int i = start; i < start + length; ++i)
            {
                const float l = levelGain.getNextValue();
                for (int c = 0; c < n; ++c)
                    buffer.getWritePointer (c)[i] *= l;
            }
        }
        else
        {
            for (int c = 0; c < n; ++c)
                buffer.applyGain (c, start, length, levelGain.getCurrentValue());
        }
        return;
    }

    for (int i = start; i < start + length; ++i)
    {
        const float l = levelGain.getNextValue();
        const float f = switchFade.getNextValue();
        const float d = bypassFade.getNextValue();
        const float b = bypassMix.getNextValue();
        const float x = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * b);
        for (int c = 0; c < n; ++c)
        {
            auto& out = buffer.getWritePointer (c)[i];
            out = (x * d) * delayedDry.getSample (c, i) + (1.0f - x) * (f * l) * out;
        }
    }
}

void Engine::processBypassed (juce::AudioBuffer<float>& buffer, int numOutputChannels)
{
    const int n = juce::jmin (juce::jmin (numOutputChannels, 2), buffer.getNumChannels());
    dryDelay.process (buffer.getArrayOfWritePointers(), n, buffer.getNumSamples());
}

void Engine::updateBands (const EngineSettings& settings, int n)
{
    const bool first = ! primed;
    network.update (settings, n, first);
    mixTarget = juce::jlimit (0.0, 1.0, (double) settings.mix);
    eqInTarget = settings.eqIn ? 1.0 : 0.0;
    delta = settings.delta;
    midSide = settings.mode == 2;
    primed = true;
    requestKernel (settings);
    updateSoloFilter (juce::jlimit (0, 4, (int) settings.solo), n);
    if (first)
    {
        // The first sub-block after prepare (a host's restart too) plays the settings' MIX, EQ IN,
        // DELTA, SOLO and LISTEN as they are: faded in from silence, not from the sound without them.
        mixCurrent = mixTarget;
        eqInCurrent = eqInTarget;
        dryCurrent = delta ? 0.0 : 1.0;
        soloFilter.jumpToTarget();
        listenMidSide = midSide;
        listen.jumpTo ({ settings.listen, midSide });
    }
}

// LISTEN names its sides by the channel mode the EQ's output plays, or crossfades to, a sub-block late: the EQ's
// output reaches it that much later at most, and the EQ's crossfade of the modes is made for the side listened to
// (see ListenStage::crossfadeHeardAlike), so LISTEN crossfades from side to side within it. Crossfading the sides
// while the EQ plays one mode alone would play, for a moment, a side that neither mode plays.
bool Engine::listenModeIsMidSide (int n) noexcept
{
    const bool heard = listenMidSide;
    listenMidSide = linearPath.isActive() ? linearPath.soundsMidSide (n) : network.isMidSide();
    return heard;
}

void Engine::requestKernel (const EngineSettings& settings)
{
    if (! settings.linearPhase)
    {
        linearPath.beginSubBlock (nullptr, subBlockStart);
        return;
    }
    const auto request = FirRequest::fromSettings (settings, saturation.getOversamplingIndex());
    linearPath.beginSubBlock (&request, subBlockStart);
}

void Engine::updateSoloFilter (int band, int n) noexcept
{
    // The lanes as the solo filter hears them: from the band network, or as the linear path hands them over.
    const SoloFilter::Routing routing { linearPath.isActive() ? midSide && n == 2 : network.isMidSide(), network.isLinked() };
    SoloFilter::Tuning tunings[2];
    // A filter cannot follow its band through a jump (a change too large to glide): it keeps its tuning and
    // crossfades to a new filter, in natural phase with the bank the band jumped in, in linear phase once
    // the kernel built for the jump plays.
    if (network.bandsJumped())
        for (int voice = 0; voice < SoloFilter::numVoices; ++voice)
            if (soloVoiceTunings (voice, tunings))
                soloFilter.holdOnJump (voice, tunings);
    soloTunings (band, routing.linked, tunings);
    soloFilter.select (band, routing, tunings, ! soloWaitsForKernel (soloFilter.wouldReshape (band, routing, tunings)));

    // Each filter, the one playing and one fading out, follows its band's smoothed state on each lane's channel,
    // and its twin the other channel's.
    for (int voice = 0; voice < SoloFilter::numVoices; ++voice)
        if (soloVoiceTunings (voice, tunings))
        {
            for (int lane = 0; lane < 2; ++lane)
                soloFilter.tune (voice, lane, tunings[lane]);
            soloVoiceTunings (voice, tunings, true);
            for (int lane = 0; lane < 2; ++lane)
                soloFilter.tuneTwin (voice, lane, tunings[lane]);
        }
}

bool Engine::soloVoiceTunings (int voice, SoloFilter::Tuning (&tunings)[2], bool twin) const noexcept
{
    const int soloed = soloFilter.getBand (voice);
    soloTunings (soloed, soloFilter.getRouting (voice).linked, tunings, twin);
    return soloed != 0;
}

bool Engine::soloWaitsForKernel (bool reshape) noexcept
{
    // In linear phase a shelf key, the channel mode or a jump of the band reaches the EQ with a kernel built
    // for it: the solo filter takes its new shape, routing or tuning then, as in natural phase it follows
    // the band at once.
    if (! reshape || ! linearPath.isActive())
    {
        soloReshapeSerial = noReshapeWaiting;
        return false;
    }
    if (soloReshapeSerial == noReshapeWaiting)
        soloReshapeSerial = linearPath.getRequestSerial();
    return ! linearPath.soundsRequest (soloReshapeSerial);
}

void Engine::soloTunings (int band, bool linked, SoloFilter::Tuning (&tunings)[2], bool twin) const noexcept
{
    if (band < 1)
        return;
    for (int lane = 0; lane < 2; ++lane)
    {
        const bool channelB = (lane == 1 && ! linked) != twin;
        const auto& s = network.bandState (channelB ? 1 : 0, band - 1);
        tunings[lane] = { std::exp (s.logFreq), s.gain, s.bw, s.type };
    }
}

void Engine::updateDrive (const EngineSettings& settings, bool first)
{
    saturation.smoothDrive ((double) settings.drive, first);
    switchOversamplingOrPhase (juce::jlimit (0, 2, (int) settings.os), settings.linearPhase && linearPath.canEngage(), first);
    saturation.design (juce::jlimit (0, 2, (int) settings.iron), first);
}

void Engine::switchOversamplingOrPhase (int os, bool linear, bool first)
{
    phaseSwitchPending = os == saturation.getOversamplingIndex() && linear != linearPath.isActive();
    if (os == saturation.getOversamplingIndex() && linear == linearPath.isActive())
    {
        // A fade-out whose switch was withdrawn fades back in; nothing is switched. After an
        // oversampling switch, only once the new chain plays settled: in linear phase its kernel.
        switchFade.setTargetValue (holdsSilence() ? 0.0f : 1.0f);
        if (first)
            saturation.switchOversampling (os);
        return;
    }

    // Switch only once the output has faded to silence (the bypassed output too, where a restart may follow).
    if (! first)
    {
        switchFade.setTargetValue (0.0f);
        if (switchFade.getCurrentValue() > 0.0f || (bypassFollowsSwitchFade() && bypassFade.getCurrentValue() > 0.0f))
            return;
    }

    if (linear != linearPath.isActive())
    {
        linearPath.setActive (linear);
        if (! linear)
            clearNaturalPathStates();
    }
    if (os != saturation.getOversamplingIndex())
    {
        // The new chain's oversamplers start empty: faded in at once, their first samples tick.
        if (! first)
            newChainFilledAt = subBlockStart + latencyTable[(size_t) os] + subBlockSize;
        if (linear)
            linearPath.holdForNewChain();
    }
    // A phase switch alone leaves drive and iron running: restarted, their oversamplers' transient
    // would reach a linear-phase kernel's input and play half a kernel later, after the fade.
    if (os != saturation.getOversamplingIndex())
        saturation.switchOversampling (os);
    const int previousLatency = latency;
    latency = latencyFor (os);
    dryDelay.setLatency (latency, ! first);
    // Also a change that the first block after prepare brings: the host knows prepare's latency and restarts
    // for the new one. After a restart, which starts silent, the output waits for that one too; a first start
    // plays at once, as it did before any latency was reported.
    if (latency != previousLatency)
        noteLatencyChange (! first || switchFade.getCurrentValue() <= 0.0f);
    // Only now: the dry side's way to the new latency keeps the output silent too.
    switchFade.setTargetValue (holdsSilence() ? 0.0f : 1.0f);
}

void Engine::noteLatencyChange (bool mayHold) noexcept
{
    latencyChangedAt = subBlockStart;
    if (! holdForRestart || ! mayHold)
        return;
    // The output is silent here (a switch happens only once faded out); it stays so until the restart.
    restartAwaitedUntil = subBlockStart + (std::int64_t) (restartWaitSeconds * hostRate);
    restartWaitShowsHost = true;
    switchFade.setTargetValue (0.0f);
}

void Engine::awaitRestart() noexcept
{
    restartAwaitedUntil = subBlockStart + subBlockSize + (std::int64_t) (restartWaitSeconds * hostRate);
    restartWaitShowsHost = false;
    switchFade.setCurrentAndTargetValue (0.0f);
    bypassFade.setCurrentAndTargetValue (0.0f);
    fadingInAfterRestart = true;
}

void Engine::endRestartWaitWhenDue() noexcept
{
    if (restartAwaitedUntil == noRestartAwaited || isAwaitingRestart())
        return;
    // No restart came: the host plays on in the new latency, and the output fades back in.
    restartAwaitedUntil = noRestartAwaited;
    restartWaitRanOut = restartWaitShowsHost;
}

int Engine::latencyFor (int os) const noexcept
{
    return (linearPath.isActive() ? firDelay / designFactor : 0) + latencyTable[(size_t) os];
}

void Engine::clearNaturalPathStates() noexcept
{
    // The band network kept running while linear phase played; the solo filter's states are stale.
    soloFilter.clearStates();
}

bool Engine::stagesNeedProcessing() const noexcept
{
    return saturation.getOversamplingIndex() != 0 || saturation.isDriveActive() || saturation.isIronActive()
           || ! soloFilter.isIdle();
}

void Engine::processSaturation (int numSamples, int n, bool isDrive)
{
    juce::dsp::AudioBlock<float> work (workBuffer.getArrayOfWritePointers(), (size_t) workBuffer.getNumChannels(), (size_t) numSamples);
    saturation.process (work, n, isDrive);
}

void Engine::applyAutoGain (juce::AudioBuffer<float>& buffer, int start, int length, int n)
{
    const float* dry[2] = { dryBuffer.getReadPointer (0, start), dryBuffer.getReadPointer (1, start) };
    float* out[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (juce::jmin (1, n - 1), start) };
    autoGain.process (dry, out, n, length, autoGainSettings);
}

void Engine::applyListen (juce::AudioBuffer<float>& buffer, int start, int length, int)
{
    listen.process (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), length, listenSettings);
}
}
