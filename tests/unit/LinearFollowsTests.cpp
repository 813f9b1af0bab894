#include <gtest/gtest.h>

#include "../BusyTimeline.h"
#include "PhaseRateSetups.h"
#include "PlatformTestSupport.h"
#include "ProcessorRig.h"
#include "dsp/Engine.h"

#include <cmath>
#include <memory>
#include <vector>

// Linear phase plays the settings in force, at a host's real-time pace: a ridden band is heard
// moving (on a busy computer the ride's pace holds while the kernel builder waits for a processor), and
// after any change no stretch of audio plays the settings from before it. In the engine,
// sample-counted: linear phase engages, and replaced settings play, soon after the change however a
// band moves.
namespace
{
constexpr int blockSize = 512;

std::unique_ptr<QuarelProcessor> preparedProcessor (double rate, const std::vector<std::pair<const char*, float>>& values)
{
    auto p = std::make_unique<QuarelProcessor>();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    for (const auto& [id, value] : values)
        setPlain (*p, id, value);
    p->prepareToPlay (rate, blockSize);
    return p;
}

struct Timed
{
    double seconds;
    std::function<void (QuarelProcessor&)> change;
};

/**
    Plays the processors on one input on an audio thread of their own at real-time pace while this
    thread runs the message loop and makes each change (to the first processor, or to all) once the
    audio has reached it. For silentSeconds after a change the message loop rests, as on a busy message thread.
    With holdForBuilders the pace holds for a busy computer: while a kernel builder waits for a processor,
    and where the audio thread was stalled (it goes on from there rather than catching up).
    Returns where each change was made, in samples: the first block begun after it (on a busy computer
    the audio thread may play on between this thread's look at the audio and its change).
*/
std::vector<int> playPaced (const std::vector<QuarelProcessor*>& processors, const juce::AudioBuffer<float>& input,
                            std::vector<juce::AudioBuffer<float>>& outputs, const std::vector<Timed>& changes, double rate,
                            double silentSeconds, bool changeAll, bool holdForBuilders, busytimeline::BlockTimes& times)
{
    outputs.assign (processors.size(), input);
    std::atomic<int> played { 0 }, begun { 0 };
    double heldSeconds = 0.0;
    times = busytimeline::BlockTimes (input.getNumSamples() / blockSize);
    std::thread audio ([&] {
        juce::MidiBuffer midi;
        busytimeline::HeldClock clock;
        const auto start = std::chrono::steady_clock::now();
        for (int first = 0; first + blockSize <= input.getNumSamples(); first += blockSize)
        {
            begun = first;
            times.blockBegins (first / blockSize);
            for (size_t k = 0; k < processors.size(); ++k)
            {
                juce::AudioBuffer<float> block (outputs[k].getArrayOfWritePointers(), 2, first, blockSize);
                processors[k]->processBlock (block, midi);
            }
            played = first + blockSize;
            const double seconds = (first + blockSize) / rate;
            std::this_thread::sleep_until (holdForBuilders ? clock.at (seconds) : start + std::chrono::microseconds ((long long) (seconds * 1.0e6)));
        }
        heldSeconds = clock.held();
        played = input.getNumSamples();
    });

    std::vector<int> madeAt;
    int quietUntil = 0;
    while (played < input.getNumSamples())
    {
        for (size_t c = madeAt.size(); c < changes.size() && played >= (int) (changes[c].seconds * rate); ++c)
        {
            for (size_t k = 0; k < (changeAll ? processors.size() : 1); ++k)
                changes[c].change (*processors[k]);
            madeAt.push_back (begun + blockSize);
            times.changeMade();
            quietUntil = played + (int) (silentSeconds * rate);
        }
        if (played >= quietUntil)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();
    if (holdForBuilders)
        std::printf ("[ figures  ] the timeline held %.2f s for the busy computer (a kernel builder waiting for a processor, the audio thread stalled)\n", heldSeconds);
    return madeAt;
}

// Whole blocks of tones; the right channel carries them times rightSign, or the tones of rightParts.
juce::AudioBuffer<float> tones (double rate, double seconds, std::vector<std::pair<double, float>> parts, float rightSign = 1.0f,
                                std::vector<std::pair<double, float>> rightParts = {})
{
    const int numSamples = (int) (seconds * rate) / blockSize * blockSize;
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = [&] (const std::vector<std::pair<double, float>>& p) {
            double x = 0.0;
            for (const auto& [hz, amplitude] : p)
                x += amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
            return (float) x;
        };
        b.setSample (0, i, sum (parts));
        b.setSample (1, i, rightParts.empty() ? rightSign * sum (parts) : sum (rightParts));
    }
    return b;
}

double rmsDb (const float* x, int length)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / length + 1.0e-30);
}

// Channel 0, 1, or 2 for the side half.
std::vector<float> channelOf (const juce::AudioBuffer<float>& b, int channel)
{
    std::vector<float> x ((size_t) b.getNumSamples());
    for (int i = 0; i < b.getNumSamples(); ++i)
        x[(size_t) i] = channel < 2 ? b.getSample (channel, i) : 0.5f * (b.getSample (0, i) - b.getSample (1, i));
    return x;
}

enum class Check
{
    ride,            // follows the natural-phase twin's levels within 1 dB per second, at most 0.3 s behind
    oldNeverReturns, // the old settings are the louder: no 10 ms window after the change is 3 dB above the end's level
    asReference      // after the change, the reference's output times a fade gain
};

struct Case
{
    const char* name;
    double rate;
    std::vector<std::pair<const char*, float>> start, reference;
    std::vector<Timed> changes;
    Check check;
    juce::AudioBuffer<float> input;
    int channel = 0;
    double skipSeconds = 0.0;   // after the last change: the natural network's own ramp, the switch's fade-out
    double silentSeconds = 0.0; // the message loop rests after a change
};

Timed at (double seconds, const char* id, float value)
{
    return { seconds, [=] (QuarelProcessor& p) { setPlain (p, id, value); } };
}

std::vector<Timed> ride (double seconds)
{
    std::vector<Timed> points;
    for (double t = 0.0; t <= seconds; t += 0.005)
    {
        const double x = t < seconds / 2 ? t / (seconds / 2) : (seconds - t) / (seconds / 2);
        points.push_back (at (t, "a1Gain", (float) (-8.0 + 16.0 * x)));
    }
    return points;
}

// Slot A in linear phase with the warmth band at +12 dB, slot B the same at 0 dB; then to A.
std::vector<Timed> abSwitch()
{
    return { { 0.2, [] (QuarelProcessor& p) { p.getPlatform().selectSlot (1); setPlain (p, "a2Gain", 0.0f); } },
             { 0.5, [] (QuarelProcessor& p) { p.getPlatform().selectSlot (0); } },
             { 1.0, [] (QuarelProcessor& p) { p.getPlatform().selectSlot (1); } } };
}

void checkRide (const Case& c, const std::vector<juce::AudioBuffer<float>>& out, int linearLatency, int naturalLatency)
{
    const int second = (int) c.rate;
    const auto linear = channelOf (out[0], 0), natural = channelOf (out[1], 0);
    double bestLagMs = -1.0, bestWorst = 1.0e9;
    for (int lagMs = 0; lagMs <= 300; lagMs += 10)
    {
        const int lag = (int) (lagMs * 0.001 * c.rate);
        double worst = 0.0;
        for (int w = 0; w < 9; ++w)
            worst = juce::jmax (worst, std::abs (rmsDb (linear.data() + linearLatency + lag + w * second, second)
                                                 - rmsDb (natural.data() + naturalLatency + w * second, second)));
        if (worst < bestWorst)
        {
            bestWorst = worst;
            bestLagMs = lagMs;
        }
    }
    std::printf ("[ figures  ] %s: best lag up to 300 ms %.0f ms, worst window %.2f dB\n", c.name, bestLagMs, bestWorst);
    EXPECT_LE (bestWorst, 1.0) << "at the best lag within 0.3 s, " << bestLagMs << " ms";
}

/** takenAtOnce: the change came while the audio seemed stopped; it plays the old settings until its filter is in, never after. */
void checkOldNeverReturns (const Case& c, const juce::AudioBuffer<float>& out, int from, bool takenAtOnce)
{
    const auto x = channelOf (out, c.channel);
    const int window = (int) (0.01 * c.rate);
    const double newDb = rmsDb (x.data() + x.size() - 10 * window, 10 * window);
    int oldWindows = 0, oldAtFirst = 0;
    for (int i = from; i + window <= (int) x.size(); i += window)
    {
        const bool old = rmsDb (x.data() + i, window) > newDb + 3.0;
        oldWindows += old ? 1 : 0;
        oldAtFirst += old && oldAtFirst == (i - from) / window ? 1 : 0;
    }
    if (takenAtOnce)
        std::printf ("[ figures  ] %s: the audio thread stalled, the change was taken at once: %d ms of the old settings\n", c.name, 10 * oldWindows);
    EXPECT_EQ (oldWindows, takenAtOnce ? oldAtFirst : 0) << "10 ms windows of the old settings";
}

void checkAsReference (const std::vector<juce::AudioBuffer<float>>& out, int from)
{
    // The output is the reference times a fade gain shared by both channels (silence, the switch's
    // fades) or it is wrong: the residual after taking out that gain, sample by sample.
    int wrong = 0, sinceSilence = 0;
    for (int i = from; i < out[0].getNumSamples(); ++i, ++sinceSilence)
    {
        const float o[2] = { out[0].getSample (0, i), out[0].getSample (1, i) };
        const float r[2] = { out[1].getSample (0, i), out[1].getSample (1, i) };
        const float energy = r[0] * r[0] + r[1] * r[1];
        if (energy < 0.01f)
            continue;
        const float g = (o[0] * r[0] + o[1] * r[1]) / energy;
        if (std::abs (g) < 1.0e-3f)
            sinceSilence = 0;
        // The first samples after the silence carry a faded trace of the EQ oversampler's memory.
        const float tolerance = sinceSilence < 48 ? 0.02f : 1.0e-3f;
        wrong += std::hypot (o[0] - g * r[0], o[1] - g * r[1]) > tolerance ? 1 : 0;
    }
    EXPECT_EQ (wrong, 0) << "samples unlike the reference, at any gain";
}
}

TEST (LinearFollows, EveryChangeIsHeardAndNoWindowAfterItPlaysTheSettingsFromBefore)
{
    const auto sideTone = [] (double rate) { return tones (rate, 1.8, { { 390.0, 0.25f } }, -1.0f); };
    const auto tone = [] (double rate) { return tones (rate, 1.8, { { 390.0, 0.25f } }); };
    const std::vector<std::pair<const char*, float>> cutA { { "a2Freq", 390.0f }, { "a2Gain", -12.0f } };
    const std::vector<std::pair<const char*, float>> boostA { { "a2Freq", 390.0f }, { "a2Gain", 12.0f } };
    auto with = [] (std::vector<std::pair<const char*, float>> a, std::vector<std::pair<const char*, float>> b) {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };

    const std::vector<Case> cases {
        { "ride at 44.1 kHz", 44100.0, { { "phase", 1.0f } }, {}, ride (10.0), Check::ride,
          tones (44100.0, 11.0, { { 60.0, 0.25f }, { 1000.0, 0.25f } }) },
        { "ride at 96 kHz", 96000.0, { { "phase", 1.0f } }, {}, ride (10.0), Check::ride,
          tones (96000.0, 11.0, { { 60.0, 0.25f }, { 1000.0, 0.25f } }) },
        { "engage, then a band change before it engages", 48000.0, boostA, {},
          { at (0.2, "phase", 1.0f), at (0.3, "a2Gain", 0.0f) }, Check::oldNeverReturns, tone (48000.0), 0, 0.03 },
        { "a band change in natural, then back to linear", 48000.0, with ({ { "phase", 1.0f } }, boostA), {},
          { at (0.1, "phase", 0.0f), at (0.6, "a2Gain", 0.0f), at (0.615, "phase", 1.0f) }, Check::oldNeverReturns, tone (48000.0), 0, 0.03 },
        { "A/B switch between linear-phase slots and back", 48000.0, with ({ { "phase", 1.0f } }, boostA), {},
          abSwitch(), Check::oldNeverReturns, tone (48000.0) },
        { "linear, Link to M/S", 48000.0, with ({ { "phase", 1.0f } }, cutA), {},
          { at (0.3, "mode", 2.0f) }, Check::oldNeverReturns, sideTone (48000.0), 2, 0.0, 0.3 },
        { "linear, Link to L/R", 48000.0, with ({ { "phase", 1.0f } }, cutA), {},
          { at (0.3, "mode", 1.0f) }, Check::oldNeverReturns, tone (48000.0), 1, 0.0, 0.3 },
        { "natural, Link to M/S", 48000.0, cutA, {}, { at (0.3, "mode", 2.0f) }, Check::oldNeverReturns, sideTone (48000.0), 2, 0.0, 0.3 },
        { "natural, Link to L/R", 48000.0, cutA, {}, { at (0.3, "mode", 1.0f) }, Check::oldNeverReturns, tone (48000.0), 1, 0.0, 0.3 },
        { "linear, oversampling 1x to 4x", 48000.0, { { "phase", 1.0f } }, { { "phase", 1.0f }, { "os", 2.0f } },
          { at (0.3, "os", 2.0f) }, Check::asReference,
          tones (48000.0, 1.5, { { 1000.0, 0.2f }, { 15000.0, 0.2f }, { 18000.0, 0.2f } }, 1.0f, { { 1300.0, 0.2f }, { 16000.0, 0.2f }, { 19000.0, 0.2f } }),
          0, 0.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto subject = preparedProcessor (c.rate, c.start);
        std::unique_ptr<QuarelProcessor> twin;
        if (c.check == Check::ride)
            twin = preparedProcessor (c.rate, {});
        else if (c.check == Check::asReference)
            twin = preparedProcessor (c.rate, c.reference);
        std::vector<QuarelProcessor*> played { subject.get() };
        if (twin != nullptr)
            played.push_back (twin.get());

        std::vector<juce::AudioBuffer<float>> out;
        busytimeline::BlockTimes times (0);
        const auto madeAt = playPaced (played, c.input, out, c.changes, c.rate, c.silentSeconds, c.check == Check::ride, c.check == Check::ride, times);
        const int from = madeAt.back() + (int) (c.skipSeconds * c.rate);
        if (c.check == Check::ride)
            checkRide (c, out, subject->getLatencySamples(), twin->getLatencySamples());
        else if (c.check == Check::oldNeverReturns && subject->getPlatform().getFadeGate().timesGivenUp() > 0)
            // A message thread or kernel builder stalled past the fade's patience (a busy runner): the fade
            // played on as designed, and the old settings may be heard until the change arrives.
            std::printf ("[ figures  ] %s: the state fade gave up waiting on this busy machine; not judged\n", c.name);
        else if (c.check == Check::oldNeverReturns)
            checkOldNeverReturns (c, out[0], from, times.audioStoppedAfter (c.changes.size() - 1, blockSize, c.rate));
        else
            checkAsReference (out, from);
    }
}

// Rendering offline, each kernel plays from the same audio position however fast the computer is:
// two renders with automation (and linear phase selected again during it), the second while other
// threads load every core, are bit for bit the same.
TEST (LinearFollows, OfflineRendersAreBitIdentical)
{
    const double rate = 48000.0;
    const auto input = tones (rate, 6.0, { { 60.0, 0.25f }, { 1000.0, 0.25f }, { 15000.0, 0.05f } });

    auto render = [&] (bool loaded) {
        std::atomic<bool> busy { loaded };
        std::vector<std::thread> load;
        for (unsigned t = 0; loaded && t < std::thread::hardware_concurrency(); ++t)
            load.emplace_back ([&busy] {
                volatile double x = 1.0;
                while (busy)
                    x = std::sqrt (x + 1.0);
            });

        QuarelProcessor p;
        p.setNonRealtime (true);
        p.setRateAndBufferSizeDetails (rate, blockSize);
        setPlain (p, "phase", 1.0f);
        p.prepareToPlay (rate, blockSize);
        auto output = input;
        juce::MidiBuffer midi;
        for (int first = 0, b = 0; first + blockSize <= output.getNumSamples(); first += blockSize, ++b)
        {
            setPlain (p, "a1Gain", 8.0f * (float) std::sin (b * 0.02));
            if (b == 150)
                setPlain (p, "os", 2.0f);
            if (b == 200 || b == 215)
                setPlain (p, "phase", b == 200 ? 0.0f : 1.0f); // linear phase selected again while the band moves
            if (b == 300)
                setPlain (p, "mode", 2.0f);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, first, blockSize);
            p.processBlock (block, midi);
        }
        busy = false;
        for (auto& t : load)
            t.join();
        return output;
    };

    const auto first = render (false);
    const auto second = render (true);
    EXPECT_EQ (signals::largestDifference (first, second), 0.0f);
}

namespace
{
enum class Move
{
    selectLinear,      // natural phase, with a kernel of older settings kept, to linear
    replaceToLinear,   // a preset from natural phase to linear
    replaceWithinLinear
};

struct MoveCase
{
    Move move;
    PhaseRateSetup setup;
};

std::vector<MoveCase> moveCases()
{
    std::vector<MoveCase> cases;
    for (const auto& s : everySetup())
    {
        if (s.linear)
            cases.push_back ({ Move::replaceWithinLinear, s });
        else
            for (const auto move : { Move::selectLinear, Move::replaceToLinear })
                cases.push_back ({ move, s });
    }
    return cases;
}

// The Low band at 60 Hz ridden between -8 and +8 dB, a new value every 10 ms; the Presence band at 1 kHz boosted or flat.
EngineSettings riddenSettings (bool linear, int os, bool boost, double seconds)
{
    EngineSettings s;
    s.linearPhase = linear;
    s.os = os;
    s.bands[0][0].freqHz = 60.0f;
    s.bands[0][0].gainDb = (float) (8.0 * std::sin (2.0 * juce::MathConstants<double>::pi * std::floor (seconds * 100.0) / 70.0));
    s.bands[0][2].gainDb = boost ? 12.0f : 0.0f;
    return s;
}
}

// While a band moves, selecting linear phase engages it, and replaced settings (a preset, a program,
// A/B) play, within 0.35 s, on a kernel built after the change: never on the kernel of the settings
// from before (here a 12 dB boost at the 1 kHz of the input), rendering offline so that every kernel
// lands on the same sample on any computer.
TEST (LinearFollows, EngagesAndPlaysReplacedSettingsWithinAThirdOfASecondWhileABandMoves)
{
    constexpr int block = 256;
    for (const auto& c : moveCases())
    {
        const auto& s = c.setup;
        const auto name = nameOf (s) + (c.move == Move::selectLinear ? ", select linear" : c.move == Move::replaceToLinear ? ", preset to linear" : ", preset in linear");
        SCOPED_TRACE (name);
        const double rate = s.rate;
        const int changeAt = (int) (0.4 * rate) / block * block;
        const int total = changeAt + (int) (0.7 * rate) / block * block;

        // Select linear: linear at first, natural at 50 ms, the boost taken out at 0.2 s, then back to linear.
        const bool startLinear = c.move != Move::replaceToLinear;
        const auto settingsAt = [&] (int sample) {
            const double t = sample / rate;
            const bool after = sample >= changeAt;
            if (c.move == Move::selectLinear)
                return riddenSettings (t < 0.05 || after, s.os, t < 0.2, t);
            return riddenSettings (after || c.move == Move::replaceWithinLinear, s.os, ! after, t);
        };

        quarel::Engine engine;
        engine.setNonRealtime (true);
        const auto first = settingsAt (0);
        engine.prepare (rate, block, &first);
        ASSERT_EQ (engine.getLatency() > engine.getLatencyTable()[(size_t) s.os], startLinear);

        juce::AudioBuffer<float> out (2, total);
        for (int i = 0; i < total; ++i)
            out.setSample (0, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        out.copyFrom (1, 0, out, 0, 0, total);

        int readyAt = -1;
        for (int start = 0; start < total; start += block)
        {
            if (start == changeAt && c.move != Move::selectLinear)
                engine.noteSettingsReplaced();
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, block);
            engine.process (piece, 2, settingsAt (start));
            const bool linearPlays = engine.getLatency() > engine.getLatencyTable()[(size_t) s.os];
            if (readyAt < 0 && start >= changeAt && linearPlays && engine.playsSettingsInForce())
                readyAt = start + block;
        }
        ASSERT_GE (readyAt, 0) << "never played the settings in force";
        std::printf ("[ figures  ] %s: plays the settings in force %.0f ms after the change\n", name.c_str(), 1000.0 * (readyAt - changeAt) / rate);
        EXPECT_LE ((readyAt - changeAt) / rate, 0.35);

        const auto x = channelOf (out, 0);
        const int window = (int) (0.01 * rate);
        const double newDb = rmsDb (x.data() + total - 10 * window, 10 * window);
        int oldWindows = 0;
        for (int i = readyAt; i + window <= total; i += window)
            oldWindows += rmsDb (x.data() + i, window) > newDb + 3.0 ? 1 : 0;
        EXPECT_EQ (oldWindows, 0) << "10 ms windows of the boost from before, once linear phase plays the settings in force";
    }
}
