/*
 * Tests for the linear-phase FIR path. FirBuilder kernels must be symmetric, peak at the centre
 * and match the IIR channel with its high- and low-pass in magnitude. Further tests cover the 0 Hz
 * gain, phase correction per oversampling choice, the debounce that decides when a request is due,
 * the kernel slot handoff and the sequence-locked record shared between threads. Helpers build a
 * kernel straight from prepare, take a direct DFT of a kernel at any frequency, and compute the
 * reference dB from a freshly prepared EqDesign.
 */
#include <gtest/gtest.h>

#include "dsp/linear/BuildDebounce.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/FilterDesigns.h"
#include "dsp/linear/FirBuilder.h"
#include "dsp/SeqLockedRecord.h"
#include "dsp/BandTables.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>

using namespace quarel;

namespace
{
constexpr double rate = 96000.0;
constexpr int firLength = 16384;

// Design and host rate are both 96 kHz; phases defaults to empty.
FirBuilder::Setup setupWith (FirBuilder::PhaseResponses phases = {})
{
    FirBuilder::Setup s;
    s.designRate = rate;
    s.firLength = firLength;
    s.hostRate = rate;
    s.phaseResponses = std::move (phases);
    return s;
}

// Passing a request and a destination to prepare yields the kernel at once, without the publish
// and take path.
juce::AudioBuffer<float> kernelFor (const FirRequest& request, FirBuilder::PhaseResponses phases = {})
{
    FirBuilder builder;
    juce::AudioBuffer<float> kernel;
    builder.prepare (setupWith (std::move (phases)), &request, &kernel);
    return kernel;
}

// Direct DFT sum over the first firLength taps at any frequency, so the spare last tap is ignored.
std::complex<double> kernelResponse (const float* d, double hz)
{
    std::complex<double> sum;
    for (int i = 0; i < firLength; ++i)
        sum += (double) d[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return sum;
}

// Reference magnitude: one source's IIR channel times the high- and low-pass picked by that
// source's table indices, all at 96 kHz.
double designedDb (const FirRequest& r, int source, double hz)
{
    EqDesign design;
    design.prepare (rate);
    ChannelDesign channel;
    designChannel (design, r.bands[source], channel, false);
    const auto h = channel.response (hz, rate) * designHighPass (kHpfCorners[r.hpf[source]], rate).response (hz, rate)
                   * designLowPass (kLpfCorners[r.lpf[source]], rate).response (hz, rate);
    return 20.0 * std::log10 (std::abs (h));
}

// Index of the largest absolute tap; on a tie the earlier index is kept.
int peakIndex (const float* d, int length)
{
    int best = 0;
    for (int i = 1; i < length; ++i)
        if (std::abs (d[i]) > std::abs (d[best]))
            best = i;
    return best;
}

// Sources 0 and 1 get different bands and different filter indices, so linked and unlinked kernels
// differ.
FirRequest fourBands()
{
    FirRequest r;
    const BandSettings a[4] = { { 0, true, 60.0, 6.0, 4.0, -1 }, { 1, false, 400.0, -5.0, 6.0, -1 },
                                { 2, false, 3300.0, 8.0, 3.0, -1 }, { 3, true, 10000.0, -4.0, 5.0, -1 } };
    const BandSettings b[4] = { { 0, false, 100.0, -8.0, 2.0, -1 }, { 1, false, 820.0, 10.0, 7.0, -1 },
                                { 2, true, 4700.0, 3.0, 5.0, -1 }, { 3, false, 12000.0, 6.0, 5.0, -1 } };
    for (int i = 0; i < 4; ++i)
    {
        r.bands[0][i] = a[i];
        r.bands[1][i] = b[i];
    }
    r.hpf[0] = 3;
    r.lpf[0] = 2;
    r.hpf[1] = 0;
    r.lpf[1] = 4;
    return r;
}

TEST (FirBuilder, KernelsAreLinearPhaseWithTheChannelsMagnitude)
{
    struct Case { const char* name; FirRequest request; };
    auto unlinked = fourBands();
    unlinked.linked = false;
    const Case cases[] = { { "flat", FirRequest {} }, { "linked", fourBands() }, { "unlinked", unlinked } };

    for (const auto& c : cases)
    {
        const auto kernel = kernelFor (c.request);
        // Kernels hold one tap beyond firLength, and that tap must be zero.
        ASSERT_EQ (kernel.getNumSamples(), firLength + 1) << c.name;
        EXPECT_EQ (kernel.getSample (0, firLength), 0.0f) << c.name << ": the spare tap stays silent";

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* d = kernel.getReadPointer (ch);
            float asymmetry = 0.0f;
            // Linear phase shows as taps mirrored around firLength / 2, to within 1e-6.
            for (int k = 1; k < firLength / 2; ++k)
                asymmetry = juce::jmax (asymmetry, std::abs (d[firLength / 2 + k] - d[firLength / 2 - k]));
            EXPECT_LT (asymmetry, 1e-6f) << c.name << " channel " << ch;
            EXPECT_EQ (peakIndex (d, firLength), firLength / 2) << c.name << " channel " << ch;

            // Channel 1 follows source 1 only when the request is unlinked.
            const int source = (ch == 1 && ! c.request.linked) ? 1 : 0;
            for (const double hz : { 200.0, 1000.0, 3300.0, 9000.0, 16000.0 })
                EXPECT_NEAR (20.0 * std::log10 (std::abs (kernelResponse (d, hz))), designedDb (c.request, source, hz), 0.05)
                    << c.name << " channel " << ch << " at " << hz << " Hz";
        }
    }
}

TEST (FirBuilder, ZeroHertzTakesTheFirstBinUnlessAHighPassIsOn)
{
    // The window spreads bin 1 into 0 Hz by half, so the kernel's DC gain is m1 without a
    // high-pass (bin 0 = bin 1) and m1 / 2 with one (bin 0 = 0).
    const double firstBin = rate / firLength;
    for (const int hpf : { 0, 1, 4 })
    {
        FirRequest r;
        r.bands[0][0] = { 0, true, 30.0, 12.0, 5.0, -1 }; // a deep low shelf with its own high-pass
        r.hpf[0] = hpf;
        const auto kernel = kernelFor (r);
        double dc = 0.0;
        for (int i = 0; i < firLength; ++i)
            dc += kernel.getSample (0, i);

        // m1 is the designed linear gain at the first bin, 96000 / 16384 = 5.859375 Hz.
        const double m1 = std::pow (10.0, designedDb (r, 0, firstBin) / 20.0);
        // Tolerance is 1e-4 relative plus a small absolute floor.
        EXPECT_NEAR (dc, hpf == 0 ? m1 : 0.5 * m1, 1e-4 * m1 + 1e-6) << "hpf " << hpf;
    }
}

TEST (FirBuilder, PhaseCorrectionFollowsTheOversamplingChoice)
{
    // A chain whose excess phase is a pure delay of D host samples makes the kernel D samples later.
    auto delayOf = [] (double samples)
    {
        // Phase rises linearly as 2π j D / 8192 over 4097 points, which is the phase of a D-sample
        // delay when j counts bins of an 8192-point transform.
        std::vector<float> t (4097);
        for (int j = 0; j < 4097; ++j)
            t[(size_t) j] = (float) (2.0 * juce::MathConstants<double>::pi * j * samples / 8192.0);
        return t;
    };
    // Entry 0 is empty, entry 1 a 3-sample delay and entry 2 a 2-sample advance. Case os 7 expects
    // the same peak as os 2, and os 0 expects no shift.
    const FirBuilder::PhaseResponses phases { std::vector<float> {}, delayOf (3.0), delayOf (-2.0) };

    struct Case { int os; int expectedPeak; };
    for (const auto& c : { Case { 0, firLength / 2 }, Case { 1, firLength / 2 + 3 }, Case { 2, firLength / 2 - 2 }, Case { 7, firLength / 2 - 2 } })
    {
        FirRequest r;
        r.os = c.os;
        const auto kernel = kernelFor (r, phases);
        EXPECT_EQ (peakIndex (kernel.getReadPointer (0), firLength), c.expectedPeak) << "os " << c.os;
        // The flat request's kernel is a near unit impulse, so the shifted peak must stay above
        // 0.99.
        EXPECT_GT (kernel.getSample (0, c.expectedPeak), 0.99f) << "os " << c.os;
    }
}

// Positions in samples at 48 kHz: the rest is 960 samples (20 ms), the cap 4800 (100 ms).
TEST (FirBuilder, DebounceSendsARequestOnceItRestsAndAMovingOneEvery100MsOfAudio)
{
    // Each step may record a change at its time and then checks isDue at that same time. The
    // change at 100 falls due at 1060, 960 samples later.
    struct Step { bool change; std::int64_t at; bool due; const char* why; };
    const Step steps[] = {
        { false, 0, false, "nothing changed" },
        { true, 100, false, "a change starts resting" },
        { false, 1059, false, "rested 959 samples" },
        { false, 1060, true, "rested 20 ms" },
    };
    // Changes keep arriving, so the rest rule never fires. The cap fires at 6800, 4800 samples
    // after the oldest unsent change at 2000.
    const Step moving[] = {
        { true, 2000, false, "the first of a run of changes" },
        { true, 2512, false, "changed again" },
        { true, 6288, false, "every block" },
        { false, 6799, false, "99.98 ms since the oldest change not sent" },
        { true, 6800, true, "100 ms since the oldest change: sent, moving or not" },
    };

    BuildDebounce debounce;
    debounce.prepare (48000.0);
    for (const auto& s : steps)
    {
        if (s.change)
            debounce.changed (s.at);
        EXPECT_EQ (debounce.isDue (s.at), s.due) << s.why;
    }
    debounce.sent();
    EXPECT_FALSE (debounce.isDue (1100)) << "already sent";
    for (const auto& s : moving)
    {
        if (s.change)
            debounce.changed (s.at);
        EXPECT_EQ (debounce.isDue (s.at), s.due) << s.why;
    }
    debounce.sent();
    debounce.changed (6900);
    EXPECT_FALSE (debounce.isDue (7000)) << "the cap counts from the oldest change after the last one sent";
    // 7860 is 960 samples after the change at 6900, so the rest rule now fires.
    EXPECT_TRUE (debounce.isDue (7860));
}

// Polls for up to 1000 times 5 ms, about five seconds, and returns false on timeout.
bool waitForKernel (FirBuilder& builder, juce::AudioBuffer<float>& destination)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (builder.takeKernel (destination))
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}

TEST (FirBuilder, ANewerRequestReplacesTheKernelWaitingInTheSlot)
{
    FirRequest low, high;
    low.bands[0][2] = { 2, false, 3300.0, 10.0, 5.0, -1 };
    high.bands[0][2] = { 2, false, 3300.0, -10.0, 5.0, -1 };
    auto gainOf = [] (const juce::AudioBuffer<float>& k) { return 20.0 * std::log10 (std::abs (kernelResponse (k.getReadPointer (0), 3300.0))); };

    FirBuilder builder;
    builder.prepare (setupWith());
    juce::AudioBuffer<float> first, second;
    int serial = 0;
    EXPECT_FALSE (builder.takeKernel (first)) << "nothing requested yet";

    builder.publish (low, 1);
    ASSERT_TRUE (waitForKernel (builder, first));
    EXPECT_NEAR (gainOf (first), designedDb (low, 0, 3300.0), 0.05);

    // A kernel waits untaken; a newer request is built at once and takes its place.
    builder.publish (high, 2);
    // Waits until the second kernel is built; it stays untaken in the slot.
    for (int i = 0; i < 1000 && builder.getKernelsBuilt() < 2; ++i)
        juce::Thread::sleep (5);
    ASSERT_TRUE (builder.isKernelWaiting());
    // Publishing serial 3 while kernel 2 waits must replace it, so the take returns serial 3 and
    // the slot is empty afterwards.
    builder.publish (low, 3);
    for (int i = 0; i < 1000 && builder.getKernelsBuilt() < 3; ++i)
        juce::Thread::sleep (5);
    ASSERT_TRUE (builder.takeKernel (second, nullptr, &serial));
    EXPECT_EQ (serial, 3);
    EXPECT_NEAR (gainOf (second), designedDb (low, 0, 3300.0), 0.05) << "the newest request's kernel";
    EXPECT_FALSE (builder.takeKernel (second)) << "the one it replaced is gone";
}

TEST (FirBuilder, TakingAKernelMovesItWithoutCopying)
{
    KernelSlot slot;
    juce::AudioBuffer<float> kernel (2, 100), destination (2, 50);
    // Channel 1's storage address lets the test see that take hands over this same buffer.
    const float* storage = kernel.getReadPointer (1);

    EXPECT_FALSE (slot.take (destination));
    EXPECT_EQ (destination.getNumSamples(), 50) << "an empty slot leaves the destination alone";
    slot.publish (std::move (kernel));
    EXPECT_TRUE (slot.isFull());
    ASSERT_TRUE (slot.take (destination));
    EXPECT_EQ (destination.getReadPointer (1), storage);
    EXPECT_FALSE (slot.isFull());
    EXPECT_FALSE (slot.take (destination));
}

TEST (FirBuilder, SequencedRecordNeverHandsOutATornCopy)
{
    struct Record { double values[24]; };
    // The writer fills all 24 values with one counter value per write, so any reader copy with
    // differing values is torn.
    SeqLockedRecord<Record> shared;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        Record r {};
        for (int i = 1; ! done.load(); ++i)
        {
            std::fill (std::begin (r.values), std::end (r.values), (double) i);
            shared.write (r);
        }
    });

    int accepted = 0, torn = 0;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 100.0;
    // Reads for about 100 ms; a refused read is skipped rather than counted.
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        Record copy {};
        if (! shared.read (shared.sequence(), copy))
            continue;
        ++accepted;
        for (const double v : copy.values)
            torn += v != copy.values[0] ? 1 : 0;
    }
    // The writer is stopped and joined before the counts are checked.
    done = true;
    writer.join();

    EXPECT_GT (accepted, 0);
    EXPECT_EQ (torn, 0);
}
}
