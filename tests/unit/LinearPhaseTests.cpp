/*
 * Tests linear-phase mode on ProcessorRig processors: its latency against the real delay of an
 * impulse, the symmetry and magnitude of its response, switching phase while playing, kernel
 * changes in fast offline renders, host block sizes, re-prepares at new rates and the order of its
 * per-block events. Each test sets bands with setFourBands and then calls prepareLinear, so every
 * setting is in place before prepareToPlay. The impulse helper and peakIndex turn an output into a
 * delay measure. The tones helper gives each channel its own signal, so a gain shared by both
 * channels cannot hide a misaligned output.
 */
#include <gtest/gtest.h>

#include "ProcessorRig.h"
#include "dsp/linear/LinearPhaseEvents.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Four bands on each channel, different per channel, filters on A.
void setFourBands (ProcessorRig& rig)
{
    // Starting from the neutral state gives every rig in a test the same four-band setup, so rigs
    // compared with each other differ only in phase, oversampling or block size.
    rig.setNeutral();
    rig.set ("mode", 1.0f);
    rig.setBand (0, 0, 6.0f, 68.0f, 4.0f, true);
    rig.setBand (0, 1, -5.0f, 390.0f, 6.0f);
    rig.setBand (0, 2, 8.0f, 3300.0f, 3.0f);
    rig.setBand (0, 3, -4.0f, 8200.0f, 5.0f, true);
    rig.setBand (1, 0, -8.0f, 100.0f, 2.0f);
    rig.setBand (1, 1, 10.0f, 820.0f, 7.0f);
    rig.setBand (1, 2, 3.0f, 4700.0f, 5.0f, true);
    rig.setBand (1, 3, 6.0f, 12000.0f, 5.0f);
    rig.set ("hpfA", 3.0f);
    rig.set ("lpfA", 2.0f);
}

// The phase is set before prepareToPlay, and callers read getLatencySamples straight after, so the
// linear latency must be reported as soon as prepare returns.
void prepareLinear (ProcessorRig& rig)
{
    rig.set ("phase", 1.0f);
    rig.processor.prepareToPlay (rig.sampleRate, rig.maximumBlock);
}

// A unit sample at index 0 on both channels: the output is the impulse response, and the index of
// its peak is the delay in samples.
juce::AudioBuffer<float> impulse (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    return b;
}

// The strict comparison keeps the earliest of equal peaks; an all-zero buffer gives 0.
int peakIndex (const juce::AudioBuffer<float>& b, int channel)
{
    const float* d = b.getReadPointer (channel);
    int best = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (d[i]) > std::abs (d[best]))
            best = i;
    return best;
}

TEST (LinearPhase, ReportedLatencyIsTheDelayOfTheAudioAtEveryRateAndOversampling)
{
    // Every rate runs with every oversampling choice, 12 combinations, each on a fresh rig.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int os : { 0, 1, 2 })
        {
            ProcessorRig rig (rate);
            setFourBands (rig);
            rig.set ("os", (float) os);
            rig.processor.prepareToPlay (rate, rig.maximumBlock);
            // Read before linear phase, so firLatency below is what linear phase adds.
            const int natural = rig.processor.getLatencySamples();
            prepareLinear (rig);

            const int latency = rig.processor.getLatencySamples();
            const int firLatency = rig.processor.getLatencySamples() - natural;
            // The added delay depends only on the rate band, not on oversampling: 44.1 and 48 kHz
            // add 4096, 96 kHz adds 8192 and 192 kHz adds 16384.
            EXPECT_EQ (firLatency, rate > 100000.0 ? 16384 : (rate < 88000.0 ? 4096 : 8192)) << rate << " Hz, os " << os;

            // latency + 2048 samples keeps the expected peak inside the buffer with a tail after
            // it.
            const auto out = rig.run (impulse (latency + 2048), 512);
            // Running audio must not change the reported latency, which would mean prepare had not
            // left linear phase in force.
            EXPECT_EQ (rig.processor.getLatencySamples(), latency) << rate << " Hz, os " << os << ": prepare left the engine in linear phase";
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (peakIndex (out, ch), latency) << rate << " Hz, os " << os << ", channel " << ch;
        }
    }
}

TEST (LinearPhase, ImpulseResponseIsSymmetricAboutTheReportedLatency)
{
    ProcessorRig rig (96000.0);
    setFourBands (rig);
    prepareLinear (rig);
    const int latency = rig.processor.getLatencySamples();
    // 8192 is the whole latency here, the same as the FIR's share at 96 kHz in the test above.
    ASSERT_EQ (latency, 8192);

    // 2 * latency + 1 samples hold indices 0 to 2 * latency, so every pair latency - k and latency
    // + k exists for k up to latency.
    const auto out = rig.run (impulse (2 * latency + 1), 512);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* d = out.getReadPointer (ch);
        float asymmetry = 0.0f;
        for (int k = 1; k <= latency; ++k)
            asymmetry = juce::jmax (asymmetry, std::abs (d[latency + k] - d[latency - k]));
        // The bound is relative to the centre tap, so it holds whatever the overall gain of the
        // bands.
        EXPECT_LT (asymmetry, 1e-5f * std::abs (d[latency])) << "channel " << ch;
    }
}

// A single-frequency DFT by direct summation: each sample is rotated by its phase at hz and the
// magnitude of the sum is taken in dB. Unlike a real FFT this needs no power-of-two length.
double magnitudeDb (const juce::AudioBuffer<float>& response, int channel, double rate, double hz)
{
    std::complex<double> sum;
    const float* d = response.getReadPointer (channel);
    for (int i = 0; i < response.getNumSamples(); ++i)
        sum += (double) d[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return 20.0 * std::log10 (std::abs (sum));
}

TEST (LinearPhase, MagnitudeMatchesNaturalPhaseAboveTwoHundredHertz)
{
    constexpr double rate = 48000.0;
    // 65536 samples at 48 kHz is about 1.37 s, enough for both responses to have decayed, so the
    // sum measures the filter and not a cut-off tail.
    constexpr int length = 1 << 16;
    ProcessorRig natural (rate), linear (rate);
    for (auto* rig : { &natural, &linear })
        setFourBands (*rig);
    natural.processor.prepareToPlay (rate, natural.maximumBlock);
    prepareLinear (linear);

    const auto a = natural.run (impulse (length), 512);
    const auto b = linear.run (impulse (length), 512);
    for (int ch = 0; ch < 2; ++ch)
        for (double hz = 200.0; hz < 20000.0; hz *= 1.15)
            EXPECT_NEAR (magnitudeDb (b, ch, rate, hz), magnitudeDb (a, ch, rate, hz), 0.05) << "channel " << ch << " at " << hz << " Hz";
}

// Three incommensurate sines, different per channel: a replayed or misaligned stretch cannot pass
// for the reference scaled by a fade gain common to both channels.
float tones (int channel, int i, double rate)
{
    const double t = i / rate;
    const double f = channel == 0 ? 1.0 : 1.37;
    double x = 0.0;
    for (const double hz : { 97.0, 311.0, 1013.0 })
        x += 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * f * t);
    return (float) x;
}

TEST (LinearPhase, SwitchingWhilePlayingNeverClicksNorReplaysAndReportsTheRealDelay)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    // toggled switches phase, while natural and linear stay fixed and serve as the reference for
    // whichever latency toggled reports.
    ProcessorRig toggled (rate), natural (rate), linear (rate);
    for (auto* rig : { &toggled, &natural, &linear })
        setFourBands (*rig);
    for (auto* rig : { &toggled, &natural })
        rig->processor.prepareToPlay (rate, rig->maximumBlock);
    prepareLinear (linear);

    const int naturalLatency = natural.processor.getLatencySamples();
    const int linearLatency = linear.processor.getLatencySamples();
    ASSERT_EQ (toggled.processor.getLatencySamples(), naturalLatency);

    juce::MidiBuffer midi;
    int position = 0;
    float largestStep = 0.0f, largestReferenceStep = 0.0f;
    // previousReference tracks both references, so largestReferenceStep is the largest step the
    // signal itself makes; toggled's steps are judged against it to find clicks.
    float previous[2] {}, previousReference[2][2] {};
    int blocksSinceSwitch = 0, lastLatency = naturalLatency;

    // Processes one block on all three; checks the toggled output against the reference of the latency it
    // reports. While settled (no switch pending) the fade gain must be back at 1.
    auto step = [&] (bool settled)
    {
        juce::AudioBuffer<float> buffers[3];
        for (auto& b : buffers)
        {
            b.setSize (2, block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    b.setSample (c, i, tones (c, position + i, rate));
        }
        toggled.processor.processBlock (buffers[0], midi);
        natural.processor.processBlock (buffers[1], midi);
        linear.processor.processBlock (buffers[2], midi);
        position += block;

        const int reported = toggled.processor.getLatencySamples();
        EXPECT_TRUE (reported == naturalLatency || reported == linearLatency) << reported;
        // Counts consecutive blocks at the same reported latency; it is 0 in the block where the
        // latency changes.
        blocksSinceSwitch = reported == lastLatency ? blocksSinceSwitch + 1 : 0;
        lastLatency = reported;
        const auto& reference = buffers[reported == linearLatency ? 2 : 1];

        for (int i = 0; i < block; ++i)
        {
            float o[2], r[2];
            for (int c = 0; c < 2; ++c)
            {
                o[c] = buffers[0].getSample (c, i);
                r[c] = reference.getSample (c, i);
                largestStep = juce::jmax (largestStep, std::abs (o[c] - previous[c]));
                previous[c] = o[c];
                for (int k = 0; k < 2; ++k)
                {
                    const float x = buffers[k + 1].getSample (c, i);
                    largestReferenceStep = juce::jmax (largestReferenceStep, std::abs (x - previousReference[k][c]));
                    previousReference[k][c] = x;
                }
            }
            // The toggled output is the reference times a fade gain g in [0, 1] shared by both channels. The
            // first samples after a switch carry a faded trace of the EQ oversampler's memory.
            const float energy = r[0] * r[0] + r[1] * r[1];
            // A near-silent reference gives no reliable gain to solve for, so those samples are
            // skipped.
            if (energy < 0.01f)
                continue;
            // Least-squares gain of the output onto the reference across both channels. If o is
            // 0.5 * r, g is 0.5 and the residual is 0; a replayed or shifted stretch leaves a
            // residual, because the channels carry different tones.
            const float g = (o[0] * r[0] + o[1] * r[1]) / energy;
            const float residual = std::hypot (o[0] - g * r[0], o[1] - g * r[1]);
            // Only the first 16 samples of the block where the latency changed get the looser
            // 0.02.
            const float tolerance = blocksSinceSwitch == 0 && i < 16 ? 0.02f : 1e-3f;
            if (residual > tolerance || g < -tolerance || g > 1.0f + tolerance)
            {
                ADD_FAILURE() << "at sample " << position - block + i << ", latency " << reported << ": gain " << g << ", residual " << residual;
                return false;
            }
            // More than 8 blocks of 64 (512 samples) after a switch, a settled output must be back
            // at full gain.
            if (settled && blocksSinceSwitch > 8 && std::abs (g - 1.0f) > 1e-3f)
            {
                ADD_FAILURE() << "at sample " << position - block + i << ": still faded, gain " << g;
                return false;
            }
        }
        return true;
    };

    // Runs until the reported latency becomes target (giving the builder thread time), then for holdSamples more.
    auto runUntil = [&] (int target, int holdSamples)
    {
        // Up to 4000 blocks are allowed for the switch. After 300 blocks each block sleeps 1 ms,
        // so work done on another thread can finish even if it needs wall-clock time.
        for (int i = 0; toggled.processor.getLatencySamples() != target; ++i)
        {
            ASSERT_LT (i, 4000) << "the switch to latency " << target << " never happened";
            ASSERT_TRUE (step (false));
            if (i > 300)
                juce::Thread::sleep (1);
        }
        for (int done = 0; done < holdSamples; done += block)
            ASSERT_TRUE (step (true));
    };

    // The hold lengths are 0.1 s, 0.25 s, 0.2 s and 0.25 s at 48 kHz. They switch in both
    // directions twice, so a second switch starts from a state an earlier switch left.
    runUntil (naturalLatency, 4800);
    toggled.set ("phase", 1.0f);
    runUntil (linearLatency, 12000);
    toggled.set ("phase", 0.0f);
    runUntil (naturalLatency, 9600);
    toggled.set ("phase", 1.0f);
    runUntil (linearLatency, 12000);

    EXPECT_LT (largestStep, largestReferenceStep + 0.01f) << "no click";
}

TEST (LinearPhase, KernelChangesDuringAFastOfflineRenderNeverDropOut)
{
    // Rendering far faster than real time, a warm-up can end before the convolution engine's own
    // loader has installed the new kernel. It must wait for the install, else the late install
    // plays a kernel without history: a dropout.
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // 480 samples is 10 ms at 48 kHz; the RMS is taken on the left channel only.
    constexpr int window = 480;
    ProcessorRig rig (rate, block);
    setFourBands (rig);
    prepareLinear (rig);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    std::vector<float> windowRms;
    double sum = 0.0;

    auto render = [&] (int blocks, bool realTime)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, tones (c, position + i, rate));
            rig.processor.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
            {
                sum += buffer.getSample (0, i) * buffer.getSample (0, i);
                if (++position % window == 0)
                {
                    windowRms.push_back ((float) std::sqrt (sum / window));
                    sum = 0.0;
                }
            }
            // The 2 ms pause per block lets work off the audio thread progress right after each
            // change, while the 100 unpaused blocks that follow render as fast as the computer
            // can.
            if (realTime)
                juce::Thread::sleep (2);
        }
    };

    // 60 blocks of 512 make 64 windows; the last one is the steady level before any change.
    render (60, false);
    const float steady = windowRms.back();
    // Small changes of the air band: every kernel passes the tones at nearly the same level.
    for (int change = 0; change < 12; ++change)
    {
        // Alternating -3 and -4 dB makes each of the 12 changes a new kernel whose passband level
        // is nearly the same, so a drop in RMS can only come from a dropout.
        rig.set ("a4Gain", change % 2 == 0 ? -3.0f : -4.0f);
        render (15, true);
        render (100, false);
    }
    // The first 20 windows (0.2 s) are skipped because they span the start, when the output is
    // still the latency's delay.
    const auto quietest = *std::min_element (windowRms.begin() + 20, windowRms.end());
    EXPECT_GT (quietest, 0.9f * steady) << "a window fell silent";
}

// The convolution works in partitions of its own; however the host cuts the audio, the output is the same.
TEST (LinearPhase, EveryHostBlockSizeGivesTheSameOutput)
{
    constexpr double rate = 48000.0;
    const auto input = signals::noise (24000);
    const auto render = [&] (int maxBlock, const std::vector<int>& blocks) {
        ProcessorRig rig (rate, maxBlock);
        setFourBands (rig);
        rig.set ("mode", 2.0f);
        prepareLinear (rig);
        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        size_t next = 0;
        for (int start = 0; start < out.getNumSamples();)
        {
            // Block sizes cycle through the list, and the last block is cut to what remains. Each
            // list's largest size equals the rig's maximum block, so no call exceeds what was
            // prepared.
            const int length = juce::jmin (blocks[next++ % blocks.size()], out.getNumSamples() - start);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, length);
            rig.processor.processBlock (block, midi);
            start += length;
        }
        return out;
    };

    const auto reference = render (512, { 512 });
    // Ensures the reference carries real signal where it is compared, so a match cannot come from
    // two silent outputs.
    ASSERT_GT (reference.getMagnitude (0, 6000, 18000), 0.05f);
    const std::pair<const char*, std::pair<int, std::vector<int>>> cases[] = {
        { "1", { 1, { 1 } } },       { "17", { 17, { 17 } } },
        { "128", { 128, { 128 } } }, { "4096", { 4096, { 4096 } } },
        { "changing", { 4096, { 300, 1, 64, 4096, 17, 129, 2000 } } },
    };
    for (const auto& [name, blocks] : cases)
        EXPECT_LT (signals::largestDifference (render (blocks.first, blocks.second), reference), 1.0e-5f) << "blocks of " << name;
}

// A host may prepare again at another rate: the FIR's length, partitions and transforms follow, and the
// output is that of a processor prepared only at the new rate.
TEST (LinearPhase, SampleRateChangeBetweenPreparesGivesTheNewRatesOutput)
{
    ProcessorRig moved (48000.0);
    setFourBands (moved);
    prepareLinear (moved);
    // Playing noise first leaves state from 48 kHz that the re-prepare must clear for the outputs
    // to match a fresh rig.
    moved.run (signals::noise (20000), 512);

    // The rates go up, down and up, so lengths both grow and shrink between prepares.
    for (const double rate : { 192000.0, 44100.0, 96000.0 })
    {
        moved.processor.prepareToPlay (rate, 512);
        ProcessorRig fresh (rate);
        setFourBands (fresh);
        prepareLinear (fresh);
        ASSERT_EQ (moved.processor.getLatencySamples(), fresh.processor.getLatencySamples()) << rate;

        const int latency = fresh.processor.getLatencySamples();
        // Both rigs get the same impulse after the same prepare, so any difference comes from what
        // survived the move between rates.
        const auto a = moved.run (impulse (latency + 4096), 512);
        const auto b = fresh.run (impulse (latency + 4096), 512);
        EXPECT_LT (signals::largestDifference (a, b), 1.0e-6f) << rate << " Hz";
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (peakIndex (a, ch), latency) << rate << " Hz, channel " << ch;
    }
}
}

// The events a measurement reads per block: a band change makes its kernel's whole journey, in order, and a
// resting linear phase reports nothing.
TEST (LinearPhase, AKernelChangeReportsItsEventsInOrderAndRestReportsNone)
{
    using Events = quarel::LinearPhaseEvents;
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    ProcessorRig rig (rate, block);
    setFourBands (rig);
    // Rendering offline, as in the other tests' offline renders, ties the kernel's journey to
    // block positions rather than to wall-clock time.
    rig.processor.setNonRealtime (true);
    prepareLinear (rig);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    // Returns the OR of every block's event bits and, for each event index, the first block in
    // which it appeared (-1 if never).
    auto play = [&] (int blocks) {
        std::uint32_t seen = 0;
        std::vector<int> firstBlock (Events::numEvents, -1);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, tones (c, position + i, rate));
            position += block;
            rig.processor.processBlock (buffer, midi);
            const auto events = rig.processor.takeLinearPhaseEvents();
            for (int e = 0; e < Events::numEvents; ++e)
                if ((events & (1u << e)) != 0 && firstBlock[(size_t) e] < 0)
                    firstBlock[(size_t) e] = b;
            seen |= events;
        }
        return std::make_pair (seen, firstBlock);
    };

    // (int) rate / block is 750 blocks of 64, one second of audio.
    play ((int) rate / block); // the first kernel settles
    EXPECT_EQ (play ((int) rate / block).first, 0u) << "events while nothing changes";

    rig.set ("a2Gain", -2.0f);
    const auto [seen, firstBlock] = play ((int) rate / block);
    int previous = -1;
    // The expected order of a kernel's journey. GE allows neighbouring events to share a block.
    for (const auto event : { Events::requestSent, Events::kernelTaken, Events::transforming, Events::transformsDone,
                              Events::incomingRunning, Events::warmUpEnded, Events::crossfadeStarted, Events::crossfadeEnded })
    {
        // Each event constant is a single bit, so counting its trailing zeros gives the index used
        // by firstBlock and Events::name.
        const int e = __builtin_ctz (event);
        ASSERT_NE (seen & event, 0u) << Events::name (e) << " never reported";
        EXPECT_GE (firstBlock[(size_t) e], previous) << Events::name (e) << " before the event it follows";
        previous = firstBlock[(size_t) e];
    }
    // A plain band change must not report any of the dropped, hold or swapped-in events.
    EXPECT_EQ (seen & (Events::kernelDropped | Events::warmingDropped | Events::holdStarted | Events::swappedIn), 0u);
}
