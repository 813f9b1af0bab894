#include "LinearPhasePath.h"

#include "dsp/stages/OversamplerPhase.h"

namespace quarel
{
namespace
{
    // Head partition of the convolution engines: no added latency, cost spread over the block.
    constexpr int headSize = 512;
}

LinearPhasePath::LinearPhasePath()
    : convolutions { Convolution { Convolution::NonUniform { headSize } }, Convolution { Convolution::NonUniform { headSize } } }
{
}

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

    juce::AudioBuffer<float> firstKernel;
    builder.prepare (std::move (builderSetup), firstRequest, firstRequest != nullptr ? &firstKernel : nullptr);

    const juce::dsp::ProcessSpec spec { setup.designRate, (juce::uint32) setup.subBlockSamples, 2 };
    convIndex = 0;
    engineMidSide = { firstRequest != nullptr && firstRequest->midSide, false };
    warmingUp = crossfading = false;
    warmCount = warmLength = 0;
    kernelFade = fadeFrom = 1.0;
    active = requested = firReady = false;
    freshSamples = 0;
    hasLastRequest = false;

    if (firstRequest != nullptr)
        installFirstKernel (std::move (firstKernel), spec);
    else
        prepareEngines (spec);

    if (firReady)
    {
        // Linear phase starts with the stream: its history and delay lines start silent, like every filter's.
        active = true;
        lastRequest = *firstRequest;
        hasLastRequest = true;
    }

    incoming = juce::AudioBuffer<float>();
    for (auto* pair : { &warmBuffer, &liveBuffer, &inputCopy })
        pair->setSize (2, setup.subBlockSamples);
    delayedLines.setSize (4, setup.subBlockSamples);
    firDelayLines.setSize (4, getFirDelay());
    firDelayLines.clear();
    firDelayWrite = 0;
}

void LinearPhasePath::prepareEngines (const juce::dsp::ProcessSpec& spec)
{
    for (auto& engine : convolutions)
    {
        engine.reset();
        engine.prepare (spec);
    }
}

int LinearPhasePath::lengthToLoad (const Convolution& engine, int firLength) noexcept
{
    // The same filter at another length than the engine's current kernel, so that the engine
    // reporting this length proves the new kernel is installed.
    return engine.getCurrentIRSize() == firLength + 1 ? firLength : firLength + 1;
}

void LinearPhasePath::installFirstKernel (juce::AudioBuffer<float>&& kernel, const juce::dsp::ProcessSpec& spec)
{
    auto& engine = convolutions[0];
    const int length = lengthToLoad (engine, setup.firLength);
    kernel.setSize (2, length, true, false, true);
    engine.loadImpulseResponse (std::move (kernel), setup.designRate, Convolution::Stereo::yes, Convolution::Trim::no, Convolution::Normalise::no);
    // Preparing runs the engine's pending loads on this thread, so the kernel is in place on return.
    prepareEngines (spec);
    firReady = engine.getCurrentIRSize() == length;
}

void LinearPhasePath::beginSubBlock (const FirRequest* request) noexcept
{
    requested = request != nullptr;
    if (! requested)
    {
        // Without requests nothing feeds the idle history: it goes stale and must be refilled.
        freshSamples = 0;
        warmCount = 0;
        return;
    }

    if (warmingUp && warmCount >= setup.firLength + 2 * setup.subBlockSamples)
        finishWarmUp();

    if (! hasLastRequest || ! request->designsSameAs (lastRequest))
    {
        lastRequest = *request;
        hasLastRequest = true;
        builder.publish (*request);
    }

    if (! warmingUp && ! crossfading)
        takeKernel();
}

void LinearPhasePath::takeKernel() noexcept
{
    if (! builder.takeKernel (incoming, &incomingMidSide))
        return;

    engineMidSide[(size_t) (1 - convIndex)] = incomingMidSide;
    auto& engine = convolutions[(size_t) (1 - convIndex)];
    warmLength = lengthToLoad (engine, setup.firLength);
    // Shrinking keeps the storage: nothing is allocated or freed here.
    incoming.setSize (2, warmLength, true, false, true);
    engine.loadImpulseResponse (std::move (incoming), setup.designRate, Convolution::Stereo::yes, Convolution::Trim::no, Convolution::Normalise::no);
    warmingUp = true;
    warmCount = 0;
}

void LinearPhasePath::finishWarmUp() noexcept
{
    warmingUp = false;
    if (active)
    {
        crossfading = true;
        kernelFade = fadeFrom = 0.0;
        return;
    }
    swapEngines();
    firReady = true;
}

void LinearPhasePath::swapEngines() noexcept
{
    convIndex = 1 - convIndex;
    crossfading = false;
    kernelFade = fadeFrom = 1.0;
}

bool LinearPhasePath::canEngage() const noexcept
{
    return firReady && (active || freshSamples >= setup.firLength);
}

void LinearPhasePath::setActive (bool shouldBeActive) noexcept
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    if (! active)
    {
        // The incoming kernel was fed all along; it plays from now on.
        if (crossfading)
            swapEngines();
        freshSamples = 0;
    }
}

void LinearPhasePath::fillPair (juce::AudioBuffer<float>& pair, const float* l, const float* r, int numSamples, int n, bool midSide) noexcept
{
    float* a = pair.getWritePointer (0);
    float* b = pair.getWritePointer (1);

    if (midSide && n == 2)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            a[i] = 0.5f * (l[i] + r[i]);
            b[i] = 0.5f * (l[i] - r[i]);
        }
        return;
    }
    juce::FloatVectorOperations::copy (a, l, numSamples);
    if (n == 2)
        juce::FloatVectorOperations::copy (b, r, numSamples);
    else
        juce::FloatVectorOperations::clear (b, numSamples);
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

void LinearPhasePath::run (Convolution& engine, float* const* channels, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
    engine.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void LinearPhasePath::writeDelayLines (const juce::dsp::AudioBlock<float>& work, int n) noexcept
{
    const int numSamples = (int) work.getNumSamples();
    const int length = getFirDelay();
    const float* sources[4] = { work.getChannelPointer (2), work.getChannelPointer (3), work.getChannelPointer (0), work.getChannelPointer (1) };

    for (int line = 0; line < 4; ++line)
    {
        float* ring = firDelayLines.getWritePointer (line);
        const bool silent = line == 3 && n < 2;
        int w = firDelayWrite;
        for (int i = 0; i < numSamples; ++i)
        {
            ring[w] = silent ? 0.0f : sources[line][i];
            w = w + 1 == length ? 0 : w + 1;
        }
    }
    firDelayWrite = (firDelayWrite + numSamples) % length;
}

void LinearPhasePath::feed (const juce::dsp::AudioBlock<float>& work, int n) noexcept
{
    if (! requested)
        return;
    const int numSamples = (int) work.getNumSamples();
    const float* l = work.getChannelPointer (0);
    const float* r = work.getChannelPointer (1);

    if (! active)
    {
        writeDelayLines (work, n);
        freshSamples = juce::jmin (freshSamples + numSamples, 2 * setup.firLength);
        if (firReady)
        {
            // Keeps the playing engine's history current while the switch to linear phase is pending.
            fillPair (liveBuffer, l, r, numSamples, n, runsMidSide (convIndex, n));
            run (convolutions[(size_t) convIndex], liveBuffer.getArrayOfWritePointers(), numSamples);
        }
    }

    if (warmingUp)
    {
        auto& engine = convolutions[(size_t) (1 - convIndex)];
        fillPair (warmBuffer, l, r, numSamples, n, runsMidSide (1 - convIndex, n));
        run (engine, warmBuffer.getArrayOfWritePointers(), numSamples);
        if (engine.getCurrentIRSize() == warmLength)
            warmCount += numSamples;
    }
}

void LinearPhasePath::process (juce::dsp::AudioBlock<float>& work, int n, bool midSide, int offset, int length) noexcept
{
    const int numSamples = (int) work.getNumSamples();
    float* ch0 = work.getChannelPointer (0);
    float* ch1 = work.getChannelPointer (1);
    const bool lanesMidSide = midSide && n == 2;
    const bool playingMidSide = runsMidSide (convIndex, n);

    if (playingMidSide)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = ch0[i], r = ch1[i];
            ch0[i] = 0.5f * (l + r);
            ch1[i] = 0.5f * (l - r);
        }
    }

    float* copyL = inputCopy.getWritePointer (0);
    float* copyR = inputCopy.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        copyL[i] = playingMidSide ? ch0[i] + ch1[i] : ch0[i];
        copyR[i] = playingMidSide ? ch0[i] - ch1[i] : ch1[i];
    }

    const bool incomingRunsMidSide = runsMidSide (1 - convIndex, n);
    if (crossfading)
    {
        if (offset == 0)
        {
            fadeFrom = kernelFade;
            kernelFade = juce::jmin (kernelFade + setup.fadeStep, 1.0);
        }
        if (incomingRunsMidSide == playingMidSide)
        {
            warmBuffer.copyFrom (0, 0, ch0, numSamples);
            warmBuffer.copyFrom (1, 0, ch1, numSamples);
        }
        else
        {
            fillPair (warmBuffer, copyL, copyR, numSamples, n, incomingRunsMidSide);
        }
        run (convolutions[(size_t) (1 - convIndex)], warmBuffer.getArrayOfWritePointers(), numSamples);
        convertLanes (warmBuffer.getWritePointer (0), warmBuffer.getWritePointer (1), numSamples, incomingRunsMidSide, lanesMidSide);
    }

    float* pair[2] = { ch0, ch1 };
    run (convolutions[(size_t) convIndex], pair, numSamples);
    convertLanes (ch0, ch1, numSamples, playingMidSide, lanesMidSide);

    if (crossfading)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* out = pair[c];
            const float* in = warmBuffer.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto g = (float) (fadeFrom + (kernelFade - fadeFrom) * (double) (offset + i + 1) / (double) length);
                out[i] += (in[i] - out[i]) * g;
            }
        }
        if (offset + numSamples >= length && kernelFade >= 1.0)
            swapEngines();
    }

    const int delay = getFirDelay();
    const float* sources[4] = { work.getChannelPointer (2), work.getChannelPointer (3), copyL, copyR };
    for (int line = 0; line < 4; ++line)
    {
        float* ring = firDelayLines.getWritePointer (line);
        float* out = delayedLines.getWritePointer (line);
        int w = firDelayWrite;
        for (int i = 0; i < numSamples; ++i)
        {
            out[i] = ring[w];
            ring[w] = sources[line][i];
            w = w + 1 == delay ? 0 : w + 1;
        }
    }
    firDelayWrite = (firDelayWrite + numSamples) % delay;
}
}
