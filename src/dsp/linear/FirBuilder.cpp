/*
 * Designs linear-phase kernels on a background thread. prepare sizes the FFT, the Hann window and
 * the buffers for firLength, can build a first kernel on the caller's thread, then starts the
 * thread. run polls the request record, builds both channels into spare and publishes it to the
 * slot, taking back the buffer the slot held as the next spare. Each channel is its magnitude
 * response sampled on the FFT bins with minus the oversampler phase correction as its phase,
 * inverse transformed, rotated by n / 2 and windowed.
 */
#include "FirBuilder.h"

#include "dsp/design/ChannelDesign.h"
#include "dsp/design/FilterDesigns.h"
#include "dsp/BandTables.h"

#include <cmath>

namespace quarel
{
namespace
{
    constexpr int pollMs = 5;
    constexpr double phaseBinsPerHostRate = 8192.0;
}

FirBuilder::FirBuilder() : juce::Thread ("QUAREL FIR")
{
}

FirBuilder::~FirBuilder()
{
    stop();
}

void FirBuilder::stop()
{
    stopThread (-1);
}

void FirBuilder::prepare (Setup newSetup, const FirRequest* firstRequest, juce::AudioBuffer<float>* firstKernel)
{
    // The thread is stopped first, so setup, design and the buffers never change under a running
    // build.
    stop();

    setup = std::move (newSetup);
    const int n = setup.firLength;
    design.prepare (setup.designRate);
    // The FFT order is log2 of firLength: 16384 gives order 14.
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) n)));
    fftBuffer.assign ((size_t) (2 * n), 0.0f);
    window.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) n);

    slot.clear();
    // Old requests and the old spare buffer are dropped, so the first build on the thread
    // allocates its spare afresh.
    requests.reset();
    spare = juce::AudioBuffer<float>();

    // Built on the calling thread, so buildBothChannels gets onThread false.
    if (firstRequest != nullptr && firstKernel != nullptr)
        buildBothChannels (*firstRequest, false, *firstKernel);

    startThread();
}

void FirBuilder::run()
{
    int lastBuilt = 0;

    while (! threadShouldExit())
    {
        wait (pollMs);

        // A newer request than the kernel waiting replaces it: the kernel taken is never older than one build.
        const int c = requests.sequence();
        // Skips an odd sequence number and the one already built; a failed read is tried again at
        // the next poll.
        if ((c & 1) != 0 || c == lastBuilt)
            continue;

        Published copy;
        if (! requests.read (c, copy))
            continue;

        buildBothChannels (copy.request, true, spare);
        // A stop during the build leaves that kernel unpublished.
        if (threadShouldExit())
            return;

        spare = slot.publish (std::move (spare), copy.request.midSide, copy.serial);
        kernelPublished.signal();
        lastBuilt = c;
        kernelsBuilt.fetch_add (1, std::memory_order_relaxed);
    }
}

void FirBuilder::buildBothChannels (const FirRequest& request, bool onThread, juce::AudioBuffer<float>& kernel)
{
    // Keeps the storage when the buffer already has the size.
    kernel.setSize (2, bufferLength(), false, false, true);
    // Clearing leaves the trailing tap at zero, and a channel skipped by a stop stays silent.
    kernel.clear();
    // On the thread a stop request ends the build at the next channel.
    for (int ch = 0; ch < 2 && ! (onThread && threadShouldExit()); ++ch)
        buildKernel (request, ch, kernel.getWritePointer (ch));
}

float FirBuilder::phaseCorrection (int os, double hz) const noexcept
{
    // os is clamped to the three tables; an empty table means no correction.
    const auto& table = setup.phaseResponses[(size_t) juce::jlimit (0, 2, os)];
    if (table.empty())
        return 0.0f;

    const int last = (int) table.size() - 1;
    // Maps hz to a fractional table index: 3000 Hz at a 48000 host rate is index 512. The index is
    // clamped to the last entry.
    const double x = juce::jmin ((double) last, hz / setup.hostRate * phaseBinsPerHostRate);
    const int i = (int) x;
    // Interpolates linearly between neighbouring entries.
    if (i + 1 < (int) table.size())
        return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (float) (x - i);
    return table.back();
}

void FirBuilder::buildKernel (const FirRequest& request, int channel, float* destination)
{
    const int n = setup.firLength;
    const double rate = setup.designRate;
    // While linked, both channels take channel 0's settings.
    const int source = request.sourceOf (channel);

    ChannelDesign channelDesign;
    designChannel (design, request.bands[source], channelDesign, false);
    const auto highPass = designHighPass (kHpfCorners[juce::jlimit (0, 7, request.hpf[source])], rate);
    const auto lowPass = designLowPass (kLpfCorners[juce::jlimit (0, 7, request.lpf[source])], rate);

    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    for (int j = 0; j <= n / 2; ++j)
    {
        // Bin j lies at j * rate / n Hz, and bin 0 takes bin 1's frequency; rate 96000 and n 16384
        // give about 5.86 Hz.
        const double v = (double) juce::jmax (j, 1) * rate / (double) n;
        const double m = std::abs (lowPass.response (v, rate) * highPass.response (v, rate) * channelDesign.response (v, rate));
        // The 0 Hz and Nyquist bins stay real, with no phase.
        const double p = (j == 0 || j == n / 2) ? 0.0 : (double) phaseCorrection (request.os, v);

        fftBuffer[(size_t) (2 * j)] = (float) (m * std::cos (p));
        fftBuffer[(size_t) (2 * j + 1)] = (float) (-m * std::sin (p));
    }
    // A high-pass leaves nothing at 0 Hz.
    fftBuffer[1] = 0.0f;
    if (highPass.count > 0)
        fftBuffer[0] = 0.0f;

    // Reads n / 2 + 1 interleaved complex bins and leaves n real samples at the start of the
    // buffer.
    fft->performRealOnlyInverseTransform (fftBuffer.data());

    // The zero-phase response turned by half the length: a delay of n / 2, then windowed.
    for (int i = 0; i < n; ++i)
        destination[i] = fftBuffer[(size_t) ((i + n / 2) % n)] * window[(size_t) i];
}
}
