/*
 * Tests the display feed and the readouts a QuarelProcessor offers its editor. These cover the
 * sample queue the display reads, peak meters, the curve rate, latency in milliseconds, audition
 * reset, per-band settings and markers, and the frequency response. Most tests set parameters in
 * plain units, then compare the processor's answers with hand-worked values or with values rebuilt
 * from the quarel design functions. This checks that the display agrees with what the engine uses.
 */
#include <gtest/gtest.h>

#include "processor/QuarelProcessor.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/FilterDesigns.h"
#include "processor/ParameterLayout.h"

#include <limits>
#include <vector>

namespace
{
// Two-channel block with every left sample set to left and every right sample set to right.
juce::AudioBuffer<float> constantBlock (int numSamples, float left, float right)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, numSamples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, numSamples);
    return buffer;
}

TEST (DisplayFeed, FeedsTheMeanAndDropsWhatDoesNotFit)
{
    DisplayFeed feed;
    // The second argument is how many channels to feed from. With 2 the feed takes the mean of
    // both; with 1 it takes only the first, so the second block's 0.0 right channel is ignored.
    feed.push (constantBlock (10000, 0.2f, 0.6f), 2);
    feed.push (constantBlock (10000, 0.8f, 0.0f), 1);

    std::vector<float> out (20000);
    // Twenty thousand samples are pushed but only capacity - 1 come back, so the excess was
    // dropped. Since out[10000] still holds the second block, capacity - 1 must exceed 10000.
    ASSERT_EQ (feed.read (out.data(), (int) out.size()), DisplayFeed::capacity - 1);
    EXPECT_FLOAT_EQ (out[0], 0.4f) << "a stereo block is fed as the mean of its channels";
    EXPECT_FLOAT_EQ (out[10000], 0.8f) << "a mono block is fed as the channel itself";
    // Reading an empty feed returns 0.
    EXPECT_EQ (feed.read (out.data(), (int) out.size()), 0);

    // After draining, the queue wraps around its end and keeps order.
    feed.push (constantBlock (3000, 0.1f, 0.1f), 2);
    feed.push (constantBlock (3000, 0.3f, 0.3f), 2);
    ASSERT_EQ (feed.read (out.data(), 6000), 6000);
    EXPECT_FLOAT_EQ (out[2999], 0.1f);
    EXPECT_FLOAT_EQ (out[3000], 0.3f);
}

TEST (DisplayFeed, ProcessorFeedsOnlyWhileEnabled)
{
    QuarelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto block = constantBlock (512, 0.25f, 0.25f);
    juce::MidiBuffer midi;
    float out[1024];

    // With displayEnabled still false, processBlock feeds nothing.
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.readDisplay (out, 1024), 0);

    processor.displayEnabled = true;
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.readDisplay (out, 1024), 512);

    processor.displayEnabled = false;
    // Bypassed processing with the flag off feeds nothing either.
    processor.processBlockBypassed (block, midi);
    EXPECT_EQ (processor.readDisplay (out, 1024), 0);
}

TEST (PeakMeters, RaiseOnlyUpwardsAndNeverForNaN)
{
    struct Case { float start, value, expected; };
    const Case cases[] = {
        { 0.0f, 0.5f, 0.5f },
        { 0.5f, 0.25f, 0.5f },
        { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f },
        { 0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() },
    };
    // raisePeak keeps the larger of the stored peak and the new value. A lower value leaves the
    // peak unchanged, NaN is ignored, and infinity is taken.
    for (const auto& c : cases)
    {
        std::atomic<float> peak { c.start };
        QuarelProcessor::raisePeak (peak, c.value);
        EXPECT_EQ (peak.load(), c.expected) << c.start << " raised by " << c.value;
    }
}

TEST (DisplayReadouts, CurveRateAndLatencyFollowTheHostRate)
{
    QuarelProcessor processor;
    // Before prepareToPlay no host rate is known, so the curve is drawn at 96 kHz and the latency
    // is 0 ms.
    EXPECT_DOUBLE_EQ (processor.curveSampleRate(), 96000.0) << "unknown host rate";
    EXPECT_DOUBLE_EQ (processor.latencyMs(), 0.0);

    // Hosts at 44.1 and 48 kHz are drawn at twice their rate; hosts at 88.2 and 96 kHz are drawn
    // at their own rate.
    const std::pair<double, double> rates[] = { { 44100.0, 88200.0 }, { 48000.0, 96000.0 }, { 88200.0, 88200.0 }, { 96000.0, 96000.0 } };
    for (const auto& [host, curve] : rates)
    {
        processor.setRateAndBufferSizeDetails (host, 512);
        processor.prepareToPlay (host, 512);
        EXPECT_DOUBLE_EQ (processor.curveSampleRate(), curve) << host;
        // Latency in milliseconds is samples × 1000 / host rate; for example, 96 samples at 48 kHz
        // gives 2 ms.
        EXPECT_DOUBLE_EQ (processor.latencyMs(), processor.getLatencySamples() * 1000.0 / host) << host;
    }
}

TEST (DisplayReadouts, ClearAuditionsReturnsDeltaSoloAndListenToOff)
{
    QuarelProcessor processor;
    for (const auto* id : { "delta", "solo", "listen" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);

    processor.clearAuditions();
    for (const auto* id : { "delta", "solo", "listen" })
        EXPECT_FLOAT_EQ (processor.rawValue (id)->load(), 0.0f) << id;
    // An unknown id returns a null pointer.
    EXPECT_EQ (processor.rawValue ("noSuchParameter"), nullptr);
}

void setPlain (QuarelProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    // Converts the plain value to the normalised range, as the host-facing setter expects.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

TEST (DisplayReadouts, BandSettingsAreWhatTheEngineUses)
{
    QuarelProcessor processor;
    setPlain (processor, "a2Gain", 5.0f);
    setPlain (processor, "b2Gain", -7.0f);
    // Band index 1 is the a2/b2 band, so only the second band of each channel is changed.
    setPlain (processor, "b2Freq", 900.0f);

    struct Case { int mode; int channel; double gain; const char* why; };
    // Mode picks whether channel B follows A. A channel index below 0 is read as A, and any index
    // above 1 is read as B.
    const Case cases[] = {
        { 0, 1, 5.0, "Link: channel B reads channel A" },
        { 1, 1, -7.0, "L/R: channel B is its own" },
        { 2, 1, -7.0, "M/S: channel B is its own" },
        { 1, -1, 5.0, "a negative channel reads A" },
        { 1, 9, -7.0, "a channel above 1 reads B" },
    };
    for (const auto& c : cases)
    {
        setPlain (processor, "mode", (float) c.mode);
        const auto s = processor.bandSettings (c.channel, 1);
        EXPECT_EQ (s.band, 1) << c.why;
        EXPECT_DOUBLE_EQ (s.gainDb, c.gain) << c.why;
        EXPECT_EQ (s.type, -1) << c.why;
    }
    // The last case left mode at L/R, so channel B's own 900 Hz is read back, snapped to 820 Hz.
    EXPECT_DOUBLE_EQ (processor.bandSettings (1, 1).freqHz, 820.0) << "hardware steps snap the frequency";

    setPlain (processor, "gainStep", 2.0f);
    setPlain (processor, "a2Gain", 2.5f);
    // With gainStep at 2, an a2Gain of 2.5 reads back as 3.0 dB.
    EXPECT_DOUBLE_EQ (processor.bandSettings (0, 1).gainDb, 3.0) << "the gain step applies";

    setPlain (processor, "trueGain", 1.0f);
    // The reference is solveTrueGain on the band at its current frequency for a 3 dB request,
    // which is the stepped gain from the check above.
    const quarel::BandSettings knob { 1, false, processor.bandSettings (0, 1).freqHz, 0.0, 5.0, -1 };
    EXPECT_DOUBLE_EQ (processor.bandSettings (0, 1).gainDb, (float) quarel::solveTrueGain (knob, 3.0)) << "true gain solves the knob";

    setPlain (processor, "a2On", 0.0f);
    // Switching the band off overrides both the gain step and true gain.
    EXPECT_DOUBLE_EQ (processor.bandSettings (0, 1).gainDb, 0.0) << "a band switched out reads flat";
}

TEST (DisplayReadouts, BandMarkersFollowTheBandAndAreZeroWhenFlat)
{
    QuarelProcessor processor;
    setPlain (processor, "mode", 1.0f);
    setPlain (processor, "a3Gain", 8.0f);
    const auto marker = processor.bandCurve (0, 2);
    const auto expected = quarel::bandCurvePoints (processor.bandSettings (0, 2));
    EXPECT_DOUBLE_EQ (marker.levelDb, expected.levelDb);
    EXPECT_DOUBLE_EQ (marker.peakHz, expected.peakHz);

    setPlain (processor, "a3Gain", -4.0f);
    // A new gain yields a new marker, so the marker is not left stale after a change.
    EXPECT_DOUBLE_EQ (processor.bandCurve (0, 2).levelDb, quarel::bandCurvePoints (processor.bandSettings (0, 2)).levelDb)
        << "a changed band is computed again";

    // Each pass first restores a non-flat band, then either switches it off or sets its gain to 0.
    // Both must give an all-zero marker.
    for (const auto& [id, value] : { std::pair<const char*, float> { "a3On", 0.0f }, { "a3Gain", 0.0f } })
    {
        setPlain (processor, "a3On", 1.0f);
        setPlain (processor, "a3Gain", -4.0f);
        setPlain (processor, id, value);
        const auto flat = processor.bandCurve (0, 2);
        EXPECT_EQ (flat.levelDb, 0.0) << id;
        EXPECT_EQ (flat.peakHz, 0.0) << id;
        EXPECT_EQ (flat.shelfHz, 0.0) << id;
    }
}

// Rebuilds a channel's response independently. It designs the four bands with EqDesign at rate,
// multiplies in the high-pass and low-pass chosen by that channel's hpf and lpf indexes into the
// corner tables, and returns the magnitude in dB.
double expectedResponseDb (QuarelProcessor& processor, int channel, double rate, double hz)
{
    quarel::EqDesign design;
    design.prepare (rate);
    quarel::BandSettings bands[4];
    for (int b = 0; b < 4; ++b)
        bands[b] = processor.bandSettings (channel, b);
    quarel::ChannelDesign channelDesign;
    quarel::designChannel (design, bands, channelDesign, false);
    // Channel 0 reads the A filters; any other channel reads the B filters.
    const auto* suffix = channel == 0 ? "A" : "B";
    const int hpf = (int) processor.rawValue (juce::String ("hpf") + suffix)->load();
    const int lpf = (int) processor.rawValue (juce::String ("lpf") + suffix)->load();
    const auto h = channelDesign.response (hz, rate) * quarel::designHighPass (quarel::kHpfCorners[hpf], rate).response (hz, rate)
                   * quarel::designLowPass (quarel::kLpfCorners[lpf], rate).response (hz, rate);
    // The 1e-12 keeps log10 finite where the filters drive the magnitude to zero.
    return 20.0 * std::log10 (std::abs (h) + 1e-12);
}

TEST (DisplayReadouts, ResponseFollowsBandsFiltersAndRate)
{
    QuarelProcessor processor;
    // L/R mode gives each channel its own filters: a high-pass on A and a low-pass on B.
    setPlain (processor, "mode", 1.0f);
    setPlain (processor, "hpfA", 5.0f);
    setPlain (processor, "lpfB", 4.0f);
    const double frequencies[] = { 20.0, 68.0, 1000.0, 11000.0, 20000.0 };

    auto expectModel = [&] (const char* what, double rate)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (const double hz : frequencies)
                EXPECT_NEAR (processor.responseDb (ch, hz), expectedResponseDb (processor, ch, rate, hz), 1e-4)
                    << what << ", channel " << ch << " at " << hz << " Hz";
    };

    // The processor is unprepared, so the response is drawn at 96 kHz and the model is built at
    // that rate.
    expectModel ("flat bands: the filters alone", 96000.0);
    // The high-pass on A pulls 20 Hz below -10 dB.
    EXPECT_LT (processor.responseDb (0, 20.0), -10.0f);

    setPlain (processor, "a1Gain", 9.0f);
    setPlain (processor, "b3Gain", -6.0f);
    expectModel ("after a band change", 96000.0);

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    // A 44.1 kHz host is drawn at 88.2 kHz, so the model follows that rate, not the host's.
    expectModel ("after a rate change", 88200.0);

    setPlain (processor, "eqIn", 0.0f);
    // With the EQ switched out, every frequency reads 0 dB, even though A's high-pass is still
    // set.
    for (const double hz : frequencies)
        EXPECT_EQ (processor.responseDb (0, hz), 0.0f) << "EQ out reads flat, filters included, at " << hz;
}
}
