#include <gtest/gtest.h>

#include "dsp/match/MatchAnalyser.h"

#include <cmath>
#include <limits>

using quarel::MatchAnalyser;

namespace
{
float testSignal (int i)
{
    // Two partials, one of them between bins, so the spectrum has both peaks and leakage.
    return 0.5f * std::sin (0.05f * (float) i) + 0.25f * std::sin (0.731f * (float) i);
}

juce::AudioBuffer<float> monoSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, testSignal (i));
    return buffer;
}

void capture (MatchAnalyser& analyser, int kind, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        analyser.pushSample (testSignal (i), kind);
}
}

TEST (MatchAnalyser, FramesStartAfterAFullRingThenFollowEveryHop)
{
    struct Case { int samples; int frames; };
    for (const auto c : { Case { 8191, 0 }, Case { 8192, 1 }, Case { 12287, 1 }, Case { 12288, 2 }, Case { 48000, 10 } })
    {
        MatchAnalyser analyser;
        analyser.prepare (48000.0);
        analyser.startCapture (MatchAnalyser::source);
        capture (analyser, MatchAnalyser::source, c.samples);
        EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), c.frames) << c.samples << " samples";
        EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference), 0);
    }
}

TEST (MatchAnalyser, CaptureAveragesTheSameFramesAsAWholeBuffer)
{
    MatchAnalyser analyser;
    analyser.prepare (48000.0);
    analyser.startCapture (MatchAnalyser::reference);
    capture (analyser, MatchAnalyser::reference, 30000);

    std::vector<double> captured, learnt;
    const int capturedFrames = analyser.averagedSpectrum (MatchAnalyser::reference, captured);
    const int learntFrames = MatchAnalyser::learnBuffer (monoSignal (30000), learnt);

    ASSERT_EQ (capturedFrames, 6);
    ASSERT_EQ (learntFrames, 6);
    ASSERT_EQ (captured.size(), (size_t) MatchAnalyser::numBins);
    for (size_t j = 0; j < captured.size(); ++j)
        EXPECT_NEAR (captured[j], learnt[j], 1e-9 * (1.0 + learnt[j])) << "bin " << j;

    // 0.05 rad/sample is bin 65.2: the peak lies there.
    const auto peak = std::max_element (captured.begin(), captured.begin() + 200) - captured.begin();
    EXPECT_EQ (peak, 65);
}

TEST (MatchAnalyser, WholeBufferFramesAndAveraging)
{
    std::vector<double> out;
    EXPECT_EQ (MatchAnalyser::learnBuffer (monoSignal (8191), out), 0);
    EXPECT_EQ (out.size(), (size_t) MatchAnalyser::numBins);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (double v) { return v == 0.0; }));

    EXPECT_EQ (MatchAnalyser::learnBuffer (juce::AudioBuffer<float> (0, 20000), out), 0);

    std::vector<double> one, two;
    EXPECT_EQ (MatchAnalyser::learnBuffer (monoSignal (8192), one), 1);
    EXPECT_EQ (MatchAnalyser::learnBuffer (monoSignal (12288), two), 2);
    // Two frames of a stationary signal average to about the power of one frame.
    EXPECT_NEAR (two[65] / one[65], 1.0, 0.05);
}

TEST (MatchAnalyser, StereoIsAnalysedAsTheMeanOfItsChannelsAndBadSamplesAsSilence)
{
    const int n = 16384;
    juce::AudioBuffer<float> stereo (2, n), mean (1, n);
    for (int i = 0; i < n; ++i)
    {
        const float l = testSignal (i), r = 0.3f * std::sin (0.2f * (float) i);
        stereo.setSample (0, i, l);
        stereo.setSample (1, i, r);
        mean.setSample (0, i, 0.5f * (l + r));
    }
    std::vector<double> fromStereo, fromMean;
    MatchAnalyser::learnBuffer (stereo, fromStereo);
    MatchAnalyser::learnBuffer (mean, fromMean);
    EXPECT_EQ (fromStereo, fromMean);

    stereo.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    stereo.setSample (1, 9000, std::numeric_limits<float>::infinity());
    MatchAnalyser::learnBuffer (stereo, fromStereo);
    EXPECT_TRUE (std::all_of (fromStereo.begin(), fromStereo.end(), [] (double v) { return std::isfinite (v); }));
}

TEST (MatchAnalyser, StartingAKindRestartsItStartingItAgainStopsIt)
{
    MatchAnalyser analyser;
    analyser.prepare (48000.0);

    analyser.startCapture (MatchAnalyser::reference);
    capture (analyser, MatchAnalyser::reference, 20000);
    analyser.startCapture (MatchAnalyser::source);
    EXPECT_EQ (analyser.getMode(), MatchAnalyser::source);

    // The switch restarts the ring: the source's first frame needs 8192 new samples.
    capture (analyser, MatchAnalyser::source, 8191);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), 0);
    capture (analyser, MatchAnalyser::source, 1);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), 1);

    analyser.startCapture (MatchAnalyser::source);
    EXPECT_EQ (analyser.getMode(), MatchAnalyser::none);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference), 3);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), 1);

    // Capturing the reference again starts from nothing and leaves the source alone.
    analyser.startCapture (MatchAnalyser::reference);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference), 0);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), 1);

    // Preparing clears both but keeps the capture running.
    analyser.prepare (44100.0);
    EXPECT_EQ (analyser.getMode(), MatchAnalyser::reference);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), 0);
    EXPECT_DOUBLE_EQ (analyser.getSampleRate(), 44100.0);

    std::vector<double> out { 1.0 };
    EXPECT_EQ (analyser.averagedSpectrum (MatchAnalyser::source, out), 0);
    EXPECT_EQ (out, std::vector<double> ((size_t) MatchAnalyser::numBins, 0.0));
}

TEST (MatchAnalyser, CentresAndThirdOctaveSmoothing)
{
    const auto centres = quarel::matchCentres();
    ASSERT_EQ (centres.size(), 57u);
    EXPECT_DOUBLE_EQ (centres.front(), 25.0);
    EXPECT_NEAR (centres.back(), 16127.0, 1.0);

    std::vector<double> power ((size_t) MatchAnalyser::numBins);
    for (size_t j = 0; j < power.size(); ++j)
        power[j] = (double) j;

    // At 48 kHz the 25 Hz centre averages bins 3 to 5; no centre reaches bin 0.
    const auto at48k = quarel::smoothThirdOctave (power, 48000.0, centres);
    ASSERT_EQ (at48k.size(), centres.size());
    EXPECT_NEAR (at48k[0], 10.0 * std::log10 (4.0), 1e-12);

    // At 8 kHz the top centres lie above half the rate and hold no bin.
    const auto at8k = quarel::smoothThirdOctave (power, 8000.0, centres);
    EXPECT_NEAR (at8k.back(), -300.0, 1e-9);
}

// A host restarts the processing to take a new latency (every PHASE or OS change in a CLAP host) or a new
// block size: the spectra learnt at the same rate stay; at another rate their bins mean other frequencies.
TEST (MatchAnalyser, APrepareAtTheSameRateKeepsWhatWasLearntAndANewRateClearsIt)
{
    for (const double again : { 48000.0, 96000.0 })
    {
        MatchAnalyser analyser;
        analyser.prepare (48000.0);
        analyser.startCapture (MatchAnalyser::reference);
        capture (analyser, MatchAnalyser::reference, 30000);
        analyser.stopCapture();
        analyser.startCapture (MatchAnalyser::source);
        capture (analyser, MatchAnalyser::source, 20000);
        analyser.stopCapture();

        analyser.prepare (again);
        const bool kept = again == 48000.0;
        EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference), kept ? 6 : 0) << again;
        EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::source), kept ? 3 : 0) << again;
        EXPECT_EQ (analyser.getSampleRate(), again);
    }
}
