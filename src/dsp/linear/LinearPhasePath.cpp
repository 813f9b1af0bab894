#include "LinearPhasePath.h"

#include "dsp/stages/ListenStage.h"
#include "dsp/stages/OversamplerPhase.h"

#include <chrono>
#include <utility>

namespace quarel
{
namespace
{
    // Offline only: tries take until it succeeds, sleeping until the builder publishes between tries, for as
    // long as a build can take on a slow computer.
    template <typename Take>
    bool waitForBuilder (FirBuilder& builder, Take&& take)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! take())
        {
            if (! builder.isThreadRunning() || std::chrono::steady_clock::now() >= giveUp)
                return false;
            builder.waitForKernel (2);
        }
        return true;
    }
}

LinearPhasePath::LinearPhasePath() = default;
LinearPhasePath::~LinearPhasePath() = default;

void LinearPhasePath::prepare (const Setup& newSetup, const FirRequest* firstRequest)
{
    setup = newSetup;

    FirBuilder::Setup builderSetup;
    builderSetup.designRate = setup.designRate;
    builderSetup.firLength = setup.firLength;
    builderSetup.hostRate = setup.hostRate;
    for (int k = 0; k < 3; ++k)
        builderSetup.phaseResponses[(size_t) k] = measureOversampler (setup.designFactor, k, setup.latencyTable[(size_t) k]);

    incoming = juce::AudioBuffer<float>();
    builder.prepare (std::move (builderSetup), firstRequest, firstRequest != nullptr ? &incoming : nullptr);

    convolution.prepare (setup.firLength, setup.subBlockSamples);
    convIndex = 0;
    warmingUp = crossfading = false;
    warmCount = 0;
    kernelFade = fadeFrom = 1.0;
    active = requested = firReady = false;
    freshSamples = 0;
    hasLastRequest = false;
    debounce.prepare (setup.hostRate);
    requestSerial = sentSerial = playingSerial = incomingSerial = takenSerial = holdAfterSerial = wantedSerial = 0;
    settingsReplaced = false;
    holding = false;
    holdStart = lastPosition = selectedAt = 0;
    startedInPrepare = firstRequest != nullptr;

    if (firstRequest != nullptr)
    {
        const float* taps[2] = { incoming.getReadPointer (0), incoming.getReadPointer (1) };
        convolution.load (0, taps, firstRequest->midSide);
        convolution.finishLoading (0);
        convolution.setRunning (0, true);
        // Linear phase starts with the stream: its history starts silent, like every filter's.
        firReady = active = true;
        lastRequest = *firstRequest;
        hasLastRequest = true;
        requestSerial = sentSerial = playingSerial = takenSerial = 1;
    }

    for (auto* pair : { &warmBuffer, &inputCopy })
        pair->setSize (2, setup.subBlockSamples);
}

void LinearPhasePath::beginSubBlock (const FirRequest* request, std::int64_t position) noexcept
{
    if (std::exchange (startedInPrepare, false) && request != nullptr && waitForKernels && ! request->designsSameAs (lastRequest))
        startWithFirstBlocksKernel (*request);

    const bool selected = ! requested && request != nullptr;
    requested = request != nullptr;
    if (! requested)
    {
        // Without requests nothing feeds the idle history: it goes stale and must be refilled.
        freshSamples = 0;
        warmCount = 0;
        return;
    }

    if (warmingUp && warmCount >= warmUpSamples())
        finishWarmUp();

    // A kernel that never comes (a stalled builder) must not silence the audio for good.
    if (holding && (double) (position - holdStart) > maxHoldSeconds * setup.hostRate)
    {
        holding = false;
        events.note (LinearPhaseEvents::holdEnded);
    }
    lastPosition = position;

    noteRequest (*request, position);
    // Selected while linear phase still plays (a switch withdrawn during its fade): nothing changed.
    if (selected && ! active)
        selectedAt = position;
    if ((selected && ! active) || settingsReplaced)
        startWanting();

    if ((! warmingUp && ! crossfading) || mayReplaceWarmingKernel())
        takeKernel();
}

bool LinearPhasePath::mayReplaceWarmingKernel() const noexcept
{
    // Before linear phase engages nothing of a warming kernel is heard: when the settings have come
    // to rest on a newer request since, its kernel takes over, as long as it can still be warm in time.
    if (active || ! warmingUp || ! debounce.isResting (lastPosition) || incomingSerial >= sentSerial
        || ! (waitForKernels || builder.isKernelWaiting()))
        return false;
    if (! settingsKeepMoving())
        return true; // the warming kernel could not engage anyway
    const double warmSeconds = (double) (convolution.loadSamples() + warmUpSamples()) / setup.designRate;
    return (double) (lastPosition - selectedAt) / setup.hostRate + warmSeconds < engageWithinSeconds;
}

void LinearPhasePath::startWanting() noexcept
{
    // Linear phase was just selected, or the settings replaced: what plays must be built for this
    // request or a later one, however the settings move from now on. The request goes out at once.
    settingsReplaced = false;
    wantedSerial = requestSerial;
    if (sentSerial < wantedSerial)
        sendRequest();

    // A kernel from before, still warming up, has never been heard: it makes way for the wanted one.
    if (warmingUp && incomingSerial < wantedSerial)
    {
        convolution.setRunning (1 - convIndex, false);
        warmingUp = false;
        warmCount = 0;
        events.note (LinearPhaseEvents::warmingDropped);
    }
}

void LinearPhasePath::startWithFirstBlocksKernel (const FirRequest& request) noexcept
{
    // Offline: a setting the host sent with its first block, not before it prepared, must not reach the
    // export a kernel's build and warm-up later than one sent before; nothing has played yet, so the path
    // starts on that block's kernel as prepare would have, and the render waits for it.
    builder.publish (request, requestSerial);
    builder.wake();
    if (! waitForBuilder (builder, [this] { return builder.takeKernel (incoming, &incomingMidSide); }))
        return; // no kernel in time: the one from prepare plays, and the request goes out as any change does

    const float* taps[2] = { incoming.getReadPointer (0), incoming.getReadPointer (1) };
    convolution.load (convIndex, taps, incomingMidSide);
    convolution.finishLoading (convIndex);
    convolution.setRunning (convIndex, true);
    lastRequest = request;
}

void LinearPhasePath::noteRequest (const FirRequest& request, std::int64_t position) noexcept
{
    if (! hasLastRequest || ! request.designsSameAs (lastRequest))
    {
        lastRequest = request;
        hasLastRequest = true;
        ++requestSerial;
        debounce.changed (position);
    }

    if (debounce.isDue (position))
        sendRequest();
}

void LinearPhasePath::sendRequest() noexcept
{
    builder.publish (lastRequest, requestSerial);
    sentSerial = requestSerial;
    debounce.sent();
    events.note (LinearPhaseEvents::requestSent);
    if (waitForKernels)
        builder.wake();
}

void LinearPhasePath::takeKernel() noexcept
{
    if (! waitForKernels || takenSerial >= sentSerial)
    {
        takeFromBuilder (wantedSerial);
        return;
    }

    // Offline: the kernel of the last request sent, however long its build takes on this computer.
    waitForBuilder (builder, [this] {
        takeFromBuilder (sentSerial);
        return takenSerial >= sentSerial;
    });
}

bool LinearPhasePath::takeFromBuilder (int oldestWanted) noexcept
{
    // The taps stay in incoming until the convolution has transformed them.
    int serial = 0;
    if (! builder.takeKernel (incoming, &incomingMidSide, &serial))
        return false;
    takenSerial = serial;

    // Older kernels are dropped: the builder then builds the newest request.
    if (serial < oldestWanted || (holding && serial <= holdAfterSerial))
    {
        events.note (LinearPhaseEvents::kernelDropped);
        return true;
    }

    const float* taps[2] = { incoming.getReadPointer (0), incoming.getReadPointer (1) };
    convolution.load (1 - convIndex, taps, incomingMidSide);
    incomingSerial = serial;
    ++kernelsLoaded;
    events.note (LinearPhaseEvents::kernelTaken);
    warmingUp = true;
    warmCount = 0;
    return true;
}

void LinearPhasePath::holdForNewChain() noexcept
{
    holding = true;
    events.note (LinearPhaseEvents::holdStarted);
    holdAfterSerial = requestSerial;
    holdStart = lastPosition;
    const int incomingSlot = 1 - convIndex;
    if (convolution.isRunning (incomingSlot))
        convolution.setRunning (incomingSlot, false);
    warmingUp = crossfading = false;
    warmCount = 0;
    kernelFade = fadeFrom = 1.0;
}

void LinearPhasePath::finishWarmUp() noexcept
{
    warmingUp = false;
    events.note (LinearPhaseEvents::warmUpEnded);
    if (holding)
    {
        // Silent, and the kernel playing is wrong for the new chain: no crossfade from it.
        holding = false;
        events.note (LinearPhaseEvents::holdEnded);
        swapEngines();
        return;
    }
    if (active)
    {
        crossfading = true;
        kernelFade = fadeFrom = 0.0;
        events.note (LinearPhaseEvents::crossfadeStarted);
        return;
    }
    swapEngines();
    firReady = true;
}

void LinearPhasePath::swapEngines() noexcept
{
    events.note (crossfading ? LinearPhaseEvents::crossfadeEnded : LinearPhaseEvents::swappedIn);
    convolution.setRunning (convIndex, false);
    convIndex = 1 - convIndex;
    crossfading = false;
    kernelFade = fadeFrom = 1.0;
    playingSerial = incomingSerial;
}

bool LinearPhasePath::canEngage() const noexcept
{
    if (active)
        return true;
    if (! firReady || ! playsSettingsInForce() || freshSamples < setup.firLength)
        return false;
    if (playingSerial >= sentSerial && ! debounce.isPending())
        return true;
    // Settings that keep moving never let the newest kernel arrive: when time is up linear phase engages
    // on the one built since it was selected, and the ride follows from there as it does in linear phase.
    // Settings that moved and rest wait for their own kernel, which is on its way: an older one would
    // bring back, for a kernel's latency, what natural phase has already changed.
    return settingsKeepMoving() && (double) (lastPosition - selectedAt) >= engageWithinSeconds * setup.hostRate;
}

bool LinearPhasePath::settingsKeepMoving() const noexcept
{
    return debounce.changedWithin (lastPosition, (std::int64_t) (movingWithinSeconds * setup.hostRate));
}

void LinearPhasePath::setActive (bool shouldBeActive) noexcept
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    events.note (active ? LinearPhaseEvents::engaged : LinearPhaseEvents::disengaged);
    if (! active)
    {
        // Natural phase needs no kernel: nothing to hold for.
        holding = false;
        // The incoming kernel was fed all along; it plays from now on.
        if (crossfading)
            swapEngines();
        freshSamples = 0;
    }
}

void LinearPhasePath::convertLanes (float* a, float* b, int numSamples, bool fromMidSide, bool toMidSide) noexcept
{
    if (fromMidSide == toMidSide)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = a[i], y = b[i];
        a[i] = toMidSide ? 0.5f * (x + y) : x + y;
        b[i] = toMidSide ? 0.5f * (x - y) : x - y;
    }
}

void LinearPhasePath::pushPiece (const float* left, const float* right, int numSamples, int n) noexcept
{
    const int incomingSlot = 1 - convIndex;
    const bool incomingReady = warmingUp && convolution.isReady (incomingSlot);
    // The incoming kernel reads the shared history; it needs running only long enough before the
    // end of its warm-up for its output to be exact by then.
    if (incomingReady && ! convolution.isRunning (incomingSlot) && warmCount + convolution.runInSamples() >= warmUpSamples())
    {
        convolution.setRunning (incomingSlot, true);
        events.note (LinearPhaseEvents::incomingRunning);
    }

    convolution.process (left, right, numSamples, n == 2);

    if (incomingReady)
        warmCount += numSamples;
    else if (warmingUp)
        events.note (convolution.isReady (incomingSlot) ? LinearPhaseEvents::transformsDone : LinearPhaseEvents::transforming);
}

void LinearPhasePath::feed (const juce::dsp::AudioBlock<float>& work, int n) noexcept
{
    if (! requested || active)
        return;
    const int numSamples = (int) work.getNumSamples();
    freshSamples = juce::jmin (freshSamples + numSamples, 2 * setup.firLength);
    // Keeps the history current while the switch to linear phase is pending, and warms a new kernel.
    pushPiece (work.getChannelPointer (0), work.getChannelPointer (1), numSamples, n);
}

void LinearPhasePath::process (juce::dsp::AudioBlock<float>& work, int n, bool midSide, int listen, int offset, int length) noexcept
{
    const int numSamples = (int) work.getNumSamples();
    float* ch0 = work.getChannelPointer (0);
    float* ch1 = work.getChannelPointer (1);
    const bool lanesMidSide = midSide && n == 2;

    float* copyL = inputCopy.getWritePointer (0);
    float* copyR = inputCopy.getWritePointer (1);
    juce::FloatVectorOperations::copy (copyL, ch0, numSamples);
    if (n == 2)
        juce::FloatVectorOperations::copy (copyR, ch1, numSamples);
    else
        juce::FloatVectorOperations::clear (copyR, numSamples);

    pushPiece (copyL, copyR, numSamples, n);

    const int incomingSlot = 1 - convIndex;
    if (crossfading)
    {
        if (offset == 0)
        {
            fadeFrom = kernelFade;
            kernelFade = juce::jmin (kernelFade + setup.fadeStep, 1.0);
        }
        for (int lane = 0; lane < 2; ++lane)
            warmBuffer.copyFrom (lane, 0, convolution.output (incomingSlot, lane), numSamples);
        convertLanes (warmBuffer.getWritePointer (0), warmBuffer.getWritePointer (1), numSamples, runsMidSide (incomingSlot, n), lanesMidSide);
    }

    juce::FloatVectorOperations::copy (ch0, convolution.output (convIndex, 0), numSamples);
    juce::FloatVectorOperations::copy (ch1, convolution.output (convIndex, 1), numSamples);
    convertLanes (ch0, ch1, numSamples, runsMidSide (convIndex, n), lanesMidSide);

    if (crossfading)
    {
        const bool fromMidSide = runsMidSide (convIndex, n), toMidSide = runsMidSide (incomingSlot, n);
        if (listen != ListenStage::both && fromMidSide != toMidSide)
            crossfadeRoutingsHeardAlike (ch0, ch1, numSamples, listen, fromMidSide, toMidSide, lanesMidSide, offset, length);
        else
            crossfadeLanes (ch0, ch1, numSamples, offset, length);
        if (offset + numSamples >= length && kernelFade >= 1.0)
            swapEngines();
    }
}

double LinearPhasePath::kernelFadeAt (int i, int offset, int length) const noexcept
{
    return fadeFrom + (kernelFade - fadeFrom) * (double) (offset + i + 1) / (double) length;
}

void LinearPhasePath::crossfadeLanes (float* ch0, float* ch1, int numSamples, int offset, int length) noexcept
{
    float* pair[2] = { ch0, ch1 };
    for (int c = 0; c < 2; ++c)
    {
        float* out = pair[c];
        const float* in = warmBuffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = (float) kernelFadeAt (i, offset, length);
            out[i] += (in[i] - out[i]) * g;
        }
    }
}

void LinearPhasePath::crossfadeRoutingsHeardAlike (float* ch0, float* ch1, int numSamples, int listen, bool fromMidSide,
                                                   bool toMidSide, bool lanesMidSide, int offset, int length) noexcept
{
    const float* in0 = warmBuffer.getReadPointer (0);
    const float* in1 = warmBuffer.getReadPointer (1);
    const auto leftRight = [lanesMidSide] (float a, float b) { return lanesMidSide ? leftRightOf ({ a, b }) : Lanes (a, b); };
    for (int i = 0; i < numSamples; ++i)
    {
        const auto heard = ListenStage::crossfadeHeardAlike (listen, fromMidSide, toMidSide, leftRight (ch0[i], ch1[i]),
                                                             leftRight (in0[i], in1[i]), kernelFadeAt (i, offset, length));
        const auto pair = lanesMidSide ? midSideOf (heard) : heard;
        ch0[i] = (float) pair.get (0);
        ch1[i] = (float) pair.get (1);
    }
}
}
