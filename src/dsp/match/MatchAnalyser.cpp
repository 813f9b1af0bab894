/*
 * Gathers long-term power spectra. The audio thread pushes mono samples into a ring; once a full
 * frame has arrived, and then every half frame, it windows the ring in time order, transforms it
 * and adds the squared bin magnitudes to the reference or source sums. The message thread starts,
 * stops and restarts captures through atomics and clears the sums under the spin lock, and readers
 * take that lock to divide the sums by their frame counts. A restart reaches the audio thread as a
 * flag, so only that thread resets the ring. learnBuffer runs the same analysis over a whole
 * buffer with its own transform, and smoothThirdOctave turns bin powers into dB at the analysis
 * centres.
 */
#include "MatchAnalyser.h"

#include <cmath>

namespace quarel
{
namespace
{
    // frame holds frameSize windowed samples and room for as many again; it returns the bin magnitudes.
    void transformFrame (const juce::dsp::FFT& fft, float* frame) noexcept
    {
        // The transform works in place over twice the frame size, and the buffer is reused across
        // frames, so the upper half is cleared before each use.
        std::fill (frame + MatchAnalyser::frameSize, frame + 2 * MatchAnalyser::frameSize, 0.0f);
        fft.performFrequencyOnlyForwardTransform (frame, true);
    }

    void addPower (const float* magnitudes, double* power) noexcept
    {
        for (int j = 0; j < MatchAnalyser::numBins; ++j)
        {
            const double magnitude = magnitudes[j];
            power[j] += magnitude * magnitude;
        }
    }

    float finiteOrZero (float x) noexcept
    {
        // A NaN or infinite sample would stay in every sum it enters for the rest of the capture,
        // so it counts as silence.
        return std::isfinite (x) ? x : 0.0f;
    }
}

MatchAnalyser::MatchAnalyser()
    : fftBuffer ((size_t) (2 * frameSize), 0.0f),
      ring ((size_t) frameSize, 0.0f),
      window (makeWindow()),
      refPower ((size_t) numBins, 0.0),
      srcPower ((size_t) numBins, 0.0)
{
}

std::vector<float> MatchAnalyser::makeWindow()
{
    std::vector<float> w ((size_t) frameSize);
    // Periodic Hann window, divided by frameSize rather than frameSize - 1: it is 0 at i = 0, 1 at
    // i = 4096, and close to 0 again at the last sample.
    for (int i = 0; i < frameSize; ++i)
        w[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) frameSize);
    return w;
}

void MatchAnalyser::prepare (double newSampleRate)
{
    // A host restarts the processing for a new latency or a new block size: what was learnt at this rate
    // still holds and stays. Spectra learnt at another rate name other frequencies.
    const bool keepLearnt = isPrepared() && sampleRate.load() == newSampleRate;

    // The audio thread is stopped here, but the panel or a match may be reading the accumulators.
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    sampleCount = 0;
    // The ring was just cleared, so a restart requested before prepare has nothing left to do.
    ringRestart.store (false);

    // Keeping returns before taking the lock, so the sums and counts stay untouched for readers.
    if (keepLearnt)
        return;
    const juce::SpinLock::ScopedLockType guard (lock);
    sampleRate.store (newSampleRate);
    std::fill (refPower.begin(), refPower.end(), 0.0);
    std::fill (srcPower.begin(), srcPower.end(), 0.0);
    refFrames = 0;
    srcFrames = 0;
}

void MatchAnalyser::startCapture (int kind)
{
    if (kind != reference && kind != source)
        return;

    // Asking for the running kind again stops it without the lock, and its sums stay for readers.
    if (mode.load() == kind)
    {
        mode.store (none);
        return;
    }

    const juce::SpinLock::ScopedLockType guard (lock);
    if (kind == reference)
    {
        std::fill (refPower.begin(), refPower.end(), 0.0);
        refFrames = 0;
    }
    else
    {
        std::fill (srcPower.begin(), srcPower.end(), 0.0);
        srcFrames = 0;
    }
    // Both stores happen while the lock is held, the flag before the mode. An audio thread that
    // sees the new kind therefore also sees the restart, and a frame that takes the lock after the
    // clearing finds the flag set and is dropped.
    ringRestart.store (true);
    mode.store (kind);
}

void MatchAnalyser::restartRingIfRequested() noexcept
{
    // The relaxed load keeps the per-sample cost to a plain read; the exchange runs once per
    // request and clears it.
    if (ringRestart.load (std::memory_order_relaxed) && ringRestart.exchange (false))
    {
        // The next frame then waits for a full frameSize of new samples, which overwrite
        // everything the old capture left in the ring.
        writeIndex = 0;
        sampleCount = 0;
    }
}

void MatchAnalyser::pushSample (float x, int kind) noexcept
{
    restartRingIfRequested();

    ring[(size_t) writeIndex] = finiteOrZero (x);
    writeIndex = (writeIndex + 1) % frameSize;
    ++sampleCount;

    // The first frame comes at sample 8192, then at 12288, 16384 and so on, so each frame overlaps
    // the one before by half.
    if (sampleCount >= frameSize && (sampleCount - frameSize) % hopSize == 0)
        processFrame (kind);
}

void MatchAnalyser::processFrame (int kind) noexcept
{
    if (fft == nullptr || (kind != reference && kind != source))
        return;

    // writeIndex points at the oldest sample, so reading from it unwraps the ring into time order
    // before windowing.
    for (int i = 0; i < frameSize; ++i)
        fftBuffer[(size_t) i] = ring[(size_t) ((writeIndex + i) % frameSize)] * window[(size_t) i];

    transformFrame (*fft, fftBuffer.data());

    // The audio thread never waits here: if a reader holds the lock, this frame is simply not
    // counted.
    const juce::SpinLock::ScopedTryLockType guard (lock);
    if (! guard.isLocked())
        return;

    // A capture restarted since this frame's samples came in: they belong to the old one.
    if (ringRestart.load())
        return;

    // The transform left the magnitudes in the first numBins values.
    addPower (fftBuffer.data(), (kind == reference ? refPower : srcPower).data());
    ++(kind == reference ? refFrames : srcFrames);
}

int MatchAnalyser::averagedSpectrum (int kind, std::vector<double>& out)
{
    // Zeros are written before the lock is taken, so a kind with no frames returns all zeros.
    out.assign ((size_t) numBins, 0.0);

    const juce::SpinLock::ScopedLockType guard (lock);
    const int frames = kind == reference ? refFrames : srcFrames;
    if (frames < 1)
        return 0;

    const auto& power = kind == reference ? refPower : srcPower;
    for (int j = 0; j < numBins; ++j)
        out[(size_t) j] = power[(size_t) j] / frames;
    return frames;
}

int MatchAnalyser::displaySpectrum (int kind)
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return kind == reference ? refFrames : srcFrames;
}

int MatchAnalyser::learnBuffer (const juce::AudioBuffer<float>& buffer, std::vector<double>& out)
{
    out.assign ((size_t) numBins, 0.0);
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || numSamples < frameSize)
        return 0;

    // Its own transform and window keep this static call away from the capture state, so it needs
    // no lock.
    juce::dsp::FFT frameFft (fftOrder);
    const auto w = makeWindow();
    std::vector<float> frame ((size_t) (2 * frameSize));
    const float* left = buffer.getReadPointer (0);
    const float* right = numChannels >= 2 ? buffer.getReadPointer (1) : nullptr;

    int frames = 0;
    // Only whole frames are taken, at the capture's hop. With 20000 samples, frames start at 0,
    // 4096 and 8192; a frame at 12288 would end at 20480, past the end.
    for (int p = 0; p + frameSize <= numSamples; p += hopSize)
    {
        for (int i = 0; i < frameSize; ++i)
        {
            const float x = right != nullptr ? 0.5f * (left[p + i] + right[p + i]) : left[p + i];
            frame[(size_t) i] = finiteOrZero (x) * w[(size_t) i];
        }
        transformFrame (frameFft, frame.data());
        addPower (frame.data(), out.data());
        ++frames;
    }

    // With a single frame, the sum already is the mean.
    if (frames >= 2)
        for (auto& v : out)
            v /= frames;
    return frames;
}

std::vector<double> matchCentres()
{
    std::vector<double> centres;
    // The centres are 25 Hz times 2^(k/6): 25, about 28.1, 31.5 Hz and so on. That gives 57
    // centres up to about 16.1 kHz, because the next one would be about 18.1 kHz.
    for (double f = 25.0; f <= 18000.0; f *= std::pow (2.0, 1.0 / 6.0))
        centres.push_back (f);
    return centres;
}

std::vector<double> smoothThirdOctave (const std::vector<double>& power, double sampleRate,
                                       const std::vector<double>& centres)
{
    std::vector<double> result;
    result.reserve (centres.size());
    const int lastBin = juce::jmin ((int) power.size(), MatchAnalyser::numBins) - 1;

    for (double f : centres)
    {
        // A bin index is the frequency times frameSize divided by the rate, taken from a sixth of
        // an octave below the centre to one above. At 48 kHz, a 1000 Hz centre covers bins 152 to
        // 192. lo never goes below 1, so the DC bin is never counted.
        const int lo = juce::jmax (1, (int) std::floor (f * std::pow (2.0, -1.0 / 6.0) * MatchAnalyser::frameSize / sampleRate));
        const int hi = juce::jmin (lastBin, (int) std::ceil (f * std::pow (2.0, 1.0 / 6.0) * MatchAnalyser::frameSize / sampleRate));

        double sum = 0.0;
        int n = 0;
        for (int j = lo; j <= hi; ++j, ++n)
            sum += power[(size_t) j];
        // An empty range (lo above hi) leaves n at 0, and the sum is divided by 1. The 1e-30 floor
        // keeps the log finite, so such a centre reads -300 dB.
        result.push_back (10.0 * std::log10 (sum / juce::jmax (n, 1) + 1e-30));
    }
    return result;
}
}
