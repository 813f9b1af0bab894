#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarel
{
/**
    Long-term spectra for EQ MATCH. The audio thread feeds a capture ring; every 4096 samples an
    8192-point frame is analysed and its power spectrum added to the reference or source accumulator.
    Other threads read the averages under a spin lock that the audio thread only ever tries once.
*/
class MatchAnalyser
{
public:
    enum Kind { none = 0, reference = 1, source = 2 };

    static constexpr int fftOrder = 13;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int hopSize = frameSize / 2;
    static constexpr int numBins = frameSize / 2 + 1;

    MatchAnalyser();

    /** Sets the capture rate; at a new rate clears both accumulators, at the same rate keeps what was learnt.
        A capture in progress goes on. */
    void prepare (double sampleRate);
    bool isPrepared() const noexcept { return fft != nullptr; }

    /** Audio thread: one mono sample of a capture of the given kind (read once per block). */
    void pushSample (float x, int kind) noexcept;

    /** Starting the kind already running stops it and keeps what it gathered; any other kind
        restarts with an empty accumulator (message thread). */
    void startCapture (int kind);
    void stopCapture() noexcept { mode.store (none); }
    int getMode() const noexcept { return mode.load(); }

    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** Fills numBins averaged power values (all 0 without a frame) and returns the frame count. */
    int averagedSpectrum (int kind, std::vector<double>& out);
    /** Only the frame count of a kind, for the status line. */
    int displaySpectrum (int kind);

    /** Analyses a whole buffer (the mean of the first two channels) the same way; any thread. */
    static int learnBuffer (const juce::AudioBuffer<float>& buffer, std::vector<double>& out);

private:
    void processFrame (int kind) noexcept;
    void restartRingIfRequested() noexcept;
    static std::vector<float> makeWindow();

    std::atomic<double> sampleRate { 48000.0 };
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> fftBuffer;
    std::vector<float> ring;
    const std::vector<float> window;
    std::vector<double> refPower;
    std::vector<double> srcPower;
    int refFrames = 0;
    int srcFrames = 0;
    int writeIndex = 0;
    int64_t sampleCount = 0;     // a long capture passes 2^31 samples within hours
    std::atomic<int> mode { none };
    // Set by the message thread when a capture starts, so the audio thread alone touches the ring.
    std::atomic<bool> ringRestart { false };
    juce::SpinLock lock;

    JUCE_DECLARE_NON_COPYABLE (MatchAnalyser)
};

/** Analysis centres: 25 Hz upwards in sixth-octave steps while at most 18 kHz. */
std::vector<double> matchCentres();

/** One dB value per centre: the mean power of the bins within a third of an octave around it. */
std::vector<double> smoothThirdOctave (const std::vector<double>& power, double sampleRate,
                                       const std::vector<double>& centres);
}
